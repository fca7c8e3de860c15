// The gateway reading its own and Pegasus Mail's settings in a real run.
#include <gtest/gtest.h>

#include "report/output.h"

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

// Where each wanted line stands in `lines`, in order; fails at the first
// wanted line that does not follow the one before it.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted,
                   const std::string& output) {
  size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    ASSERT_LT(at, lines.size()) << "missing or out of order: [" << w << "]\n" << output;
    ++at;
  }
}

// 512-byte blocks; block k (from 1) holds its gateway name at offset 4.
std::string GateFile(const std::vector<std::string>& names) {
  std::string file(512 * (names.size() + 1), '\0');
  for (size_t k = 0; k < names.size(); ++k) file.replace(512 * (k + 1) + 4, names[k].size(), names[k]);
  return file;
}

class ConfigE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Mkdir("NB");
    inst.Write("pmsystem.ini", "[Mail]\r\nStatic new mail directory path = " + inst.Path("MAIL") + "\\~8\r\n");
    inst.Write("pmdflts.ini", "[General]\r\nDefault right margin = 72\r\n");
    inst.Write("pmgate.sys", GateFile({"UUCP", "FIDO"}));
    inst.Write("alias.txt", "; aliases\r\nJan Novak = jnovak\r\n");
  }

  Installation inst;
};

TEST_F(ConfigE2eTest, DiagnosticsShowTheSettingsInOrder) {
  inst.Write("vorlix.ini",
             "[Gateway]\r\n"
             "Address = 2:201/330\r\n"
             "Mail exchange address = 201/0\r\n"
             "Mail packet password = Hush77\r\n"
             "Alias file = alias.txt\r\n"
             "Gateway name = fido\r\n");
  RunResult r = inst.Run({"X"});
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  ExpectInOrder(Installation::Lines(r.output),
                {
                    "# " + inst.dir() + "vorlix.ini",
                    "#   [[Gateway]]",
                    "#   [Address = 2:201/330]",
                    "#   [Mail exchange address = 201/0]",
                    "#   [Mail packet password =]",
                    "#   [Alias file = alias.txt]",
                    "#   [Gateway name = fido]",
                    "# " + inst.dir() + "pmgate.sys",
                    "#   gate 1 = UUCP",
                    "#   gate 2 = FIDO",
                    "#   gate 3 = ",
                    "# Alias:",
                    "#    Jan Novak=JNOVAK",
                    "Working for address 2:201/330",
                },
                r.output);
  EXPECT_EQ(r.output.find("Hush77"), std::string::npos);
  EXPECT_EQ(r.output.find("HUSH77"), std::string::npos);
}

TEST_F(ConfigE2eTest, MisspeltKeyIsReportedBeforeTheBanner) {
  inst.Write("vorlix.ini", "Adress = 2:201/330\r\nAddress = 1:2/3\r\n");
  RunResult r = inst.Run({});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output << r.errorOutput;
  std::vector<std::string> lines = Installation::Lines(r.output);
  ExpectInOrder(lines, {"+++ Illegal configuration key: Adress (line 1)", "Working for address 1:2/3"}, r.output);
  bool bannerFirst = false;
  for (const std::string& line : lines) {
    if (line.rfind("FIDO tosser and scanner for Pegasus Mail", 0) == 0) bannerFirst = true;
    if (line.rfind("+++ Illegal configuration key:", 0) == 0) {
      EXPECT_FALSE(bannerFirst) << r.output;
    }
  }
}

TEST_F(ConfigE2eTest, WithoutVorlixIniTheRunStops) {
  RunResult r = inst.Run({"TOSS"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.errorOutput;
  EXPECT_EQ(Installation::Lines(r.output), std::vector<std::string>{"Not initialized (VORLIX.INI not found)"})
      << r.output;
}

TEST_F(ConfigE2eTest, NamedAliasFileMissingStopsBeforeTheBanner) {
  inst.Write("vorlix.ini", "Address = 2:201/330\r\nAlias file = nothere.txt\r\n");
  RunResult r = inst.Run({"TOSS"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.errorOutput;
  EXPECT_EQ(Installation::Lines(r.output),
            std::vector<std::string>{"+++ Open error 2, file=" + inst.dir() + "nothere.txt"})
      << r.output;
}

}  // namespace
