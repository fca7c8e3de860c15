// The program as a sysop starts it: help, option errors, diagnostics, trace, log.
#include <gtest/gtest.h>

#include "report/output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

const std::string kTitle = "FIDO tosser and scanner for Pegasus Mail - 0.21\xE1  Comes with NO WARRANTY.";
const std::string kIni = "Address = 2:999/999.1\r\nLog file = gate.log\r\n";

size_t CountLinesStarting(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (const auto& line : Installation::Lines(text)) n += line.rfind(prefix, 0) == 0;
  return n;
}

TEST(DriverE2eTest, HelpShowsBannerAndUsage) {
  Installation inst;  // no vorlix.ini needed: the help comes first
  for (const char* option : {"?", "-h", "/HELP"}) {
    RunResult r = inst.Run({option});
    EXPECT_EQ(r.exitCode, 200) << option << r.output;
    std::vector<std::string> lines = Installation::Lines(r.output);
    ASSERT_EQ(lines.size(), 23u) << option << r.output;
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], kTitle);
    EXPECT_EQ(lines[2], "Usage:     VORLIX [options]");
    EXPECT_EQ(lines[5], "   TOSS              Incorporate new messages into noticeboards.");
    EXPECT_EQ(lines[7], " ");
  }
}

TEST(DriverE2eTest, IllegalOptionIsShownAfterTheBanner) {
  Installation inst;
  inst.Write("vorlix.ini", kIni);
  RunResult r = inst.Run({"/Q"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output << r.errorOutput;
  std::vector<std::string> lines = Installation::Lines(r.output);
  auto title = std::find(lines.begin(), lines.end(), kTitle);
  ASSERT_NE(title, lines.end()) << r.output;
  ASSERT_NE(title, lines.begin()) << r.output;
  ASSERT_GE(lines.end() - title, 3) << r.output;
  EXPECT_EQ(title[-1], " ");
  EXPECT_EQ(title[1], "Working for address 2:999/999.1");
  EXPECT_EQ(title[2], "+++ Illegal option: /Q");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "+++ Illegal option: /Q"), 1) << r.output;
}

TEST(DriverE2eTest, MissingConfigurationStopsBeforeTheBanner) {
  Installation inst;
  RunResult r = inst.Run({"TOSS"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors);
  EXPECT_EQ(r.output, "Not initialized (VORLIX.INI not found)\n");
}

TEST(DriverE2eTest, RunWithoutJobWritesALogBannerPerRun) {
  Installation inst;
  inst.Write("vorlix.ini", kIni);
  EXPECT_EQ(inst.Run({}).exitCode, 0);
  RunResult second = inst.Run({});
  EXPECT_EQ(second.exitCode, 0) << second.output;
  std::string log = inst.Read("GATE.LOG");
  std::vector<std::string> lines = Installation::Lines(log);
  ASSERT_EQ(lines.size(), 6u) << log;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind(" Vorlix v0.21\xE1   ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], std::string(42, '-'));
  EXPECT_EQ(lines[4].rfind(" Vorlix v0.21\xE1   ", 0), 0u) << lines[4];
  EXPECT_NE(log.find("\r\n"), std::string::npos);
}

TEST(DriverE2eTest, DiagnosticFileTakesAllOutput) {
  Installation inst;
  inst.Write("vorlix.ini", kIni);
  RunResult r = inst.Run({"T:x", "x:diag.txt", "/Q"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << "the illegal option";
  EXPECT_EQ(r.output, "");
  std::string diag = inst.Read("diag.txt");
  EXPECT_NE(diag.find("# par0 =[" + inst.binary() + "]\r\n"), std::string::npos) << diag;
  EXPECT_NE(diag.find("# par1 =[T:x]\r\n# par2 =[x:diag.txt]\r\n# par3 =[/Q]\r\n"), std::string::npos) << diag;
  EXPECT_NE(diag.find(kTitle + "\r\n"), std::string::npos) << diag;
  EXPECT_NE(diag.find("+++ Illegal option: /Q\r\n"), std::string::npos) << diag;
  EXPECT_NE(diag.find("# LogFile=GATE.LOG  ioerror=0\r\n"), std::string::npos) << diag;
}

TEST(DriverE2eTest, DiagnosticsWithoutFileGoToStandardOutput) {
  Installation inst;
  inst.Write("vorlix.ini", kIni);
  RunResult r = inst.Run({"X"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("# par0 =[" + inst.binary() + "]\n# par1 =[X]\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(kTitle + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("# pocet prejmenovani = 0\n"), std::string::npos) << r.output;
}

TEST(DriverE2eTest, TraceOnlyWithDiagnostics) {
  Installation inst;
  inst.Write("vorlix.ini", kIni);
  RunResult withoutX = inst.Run({"Y"});
  EXPECT_EQ(withoutX.exitCode, 0);
  EXPECT_EQ(CountLinesStarting(withoutX.output, "* "), 0u) << withoutX.output;
  EXPECT_EQ(CountLinesStarting(withoutX.output, "#"), 0u) << withoutX.output;

  RunResult withX = inst.Run({"Y", "X"});
  EXPECT_EQ(withX.exitCode, 0);
  EXPECT_GT(CountLinesStarting(withX.output, "* "), 0u) << withX.output;
}

TEST(DriverE2eTest, WaitsForEnterAtTheEnd) {
  Installation inst;
  inst.Write("vorlix.ini", kIni);
  RunResult r = inst.Run({"W"}, {}, "\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
}

}  // namespace
