// The check job: `vorlix C` on a sound and on a broken installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "report/output.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

class CheckE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
    inst.Write("NB/FIDO/BAD/nb.id", "SHORTNAME: BAD\r\n");
    inst.Write("alias.txt", "Jan Novak = jnovak\r\n");
    for (const char* dir : {"in", "out"}) inst.Mkdir(dir);
  }
  Installation inst;
};

TEST_F(CheckE2eTest, SoundInstallationHasNoProblems) {
  inst.Write("vorlix.ini",
             "Address = 2:5020/99\r\n"
             "Mail exchange address = 2:5020/1\r\n"
             "Alias file = alias.txt\r\n"
             "NoticeBoards path for echos = FIDO\r\n"
             "Board for bad messages = BAD\r\n"
             "Inbound Directory = in\r\n"
             "Outbound Directory = out\r\n"
             "Default echos CodePage = 852\r\n"
             "Log file = gate.log\r\n");
  RunResult r = inst.Run({"C"});
  EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output;
  EXPECT_EQ(r.output.find("+++"), std::string::npos) << r.output;
  const std::string summary = "Check of " + inst.dir() + "vorlix.ini: no problems";
  EXPECT_NE(r.output.find(summary + "\n"), std::string::npos) << r.output;
  EXPECT_NE(inst.Read("GATE.LOG").find(summary + "\r\n"), std::string::npos);
  EXPECT_FALSE(inst.Exists("vorlix.lck")) << "the check touches nothing";
}

// Netmail for unknown names goes to the SysOp's alias; without Pegasus Mail's
// pmsystem.ini its new-mail directory would be the DOS default on drive C.
TEST_F(CheckE2eTest, SysOpsNewMailDirectoryMustExist) {
  const struct {
    const char* what;
    const char* pmsystem;  // nullptr: no pmsystem.ini
    bool directory;        // MAIL/JNOVAK made
    std::string problem;   // "": none
  } cases[] = {
      {"no pmsystem.ini", nullptr, true, "line 2: new-mail directory C:\\PMAIL\\JNOVAK of SysOp's alias JNOVAK "},
      {"directory missing", "Static new mail directory path = MAIL\\~8\r\n", false,
       "line 2: new-mail directory MAIL\\JNOVAK of SysOp's alias JNOVAK does not exist"},
      {"sound", "Static new mail directory path = MAIL\\~8\r\n", true, ""},
      {"bindery template", "Static new mail directory path = MAIL\\~B\r\n", false, ""},
  };
  for (const auto& c : cases) {
    Installation mail;
    mail.Write("vorlix.ini", "Address = 2:5020/99\r\nSysOp's alias = jnovak\r\n");
    if (c.pmsystem != nullptr) mail.Write("pmsystem.ini", std::string("[Pegasus Mail]\r\n") + c.pmsystem);
    if (c.directory) mail.Mkdir("MAIL/JNOVAK");
    RunResult r = mail.Run({"C"});
    if (c.problem.empty()) {
      EXPECT_EQ(r.exitCode, vorlix::kExitDone) << c.what << "\n" << r.output;
      EXPECT_EQ(r.output.find("+++"), std::string::npos) << c.what << "\n" << r.output;
    } else {
      EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << c.what << "\n" << r.output;
      EXPECT_NE(r.output.find("+++ " + mail.dir() + "vorlix.ini " + c.problem), std::string::npos)
          << c.what << "\n" << r.output;
    }
  }
}

TEST_F(CheckE2eTest, EveryProblemWithItsLine) {
  inst.Write("vorlix.ini",
             "Address = 2:999/999.1x\r\n"
             "Inbound Directory = nothere\r\n"
             "Alias file = missing.txt\r\n"
             "Mail paket password = SECRET\r\n"
             "NoticeBoards path for echos = FIDO\r\n"
             "AREA = ELSEWHERE\r\n"
             "Default echos CodePage = 999\r\n"
             "Default right margin = 5\r\n"
             "Origin text = " + std::string(40, 'o') + "\r\n"
             "Log file = gate.log\r\n");
  // No table for the code page, and none to stand in for it.
  std::filesystem::remove(inst.Path("pm-lmtt.rsc"));
  RunResult r = inst.Run({"C"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output;
  const std::string ini = inst.dir() + "vorlix.ini";
  const std::vector<std::string> wanted = {
      "+++ Illegal configuration key: Mail paket password (line 4)",
      "+++ " + ini + " line 1: Address: 2:999/999.1x is no FidoNet address",
      "+++ " + ini + " line 8: Default right margin: 5 is no number from 10 to 255",
      "+++ " + ini + " line 9: Origin text: longer than 33 bytes, cut",
      "+++ " + ini + " line 2: Inbound Directory nothere does not exist",
      "+++ " + ini + " line 3: Alias file " + inst.dir() + "missing.txt cannot be read (error 2)",
      "+++ " + ini + ": area ELSEWHERE has no noticeboard: its messages go to the board for bad messages",
      "+++ " + ini + " line 7: translation table pm-lmtt.999 missing in " + inst.dir(),
  };
  for (const std::string& line : wanted) {
    EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line << "\n" << r.output;
  }
  EXPECT_NE(r.output.find("Check of " + ini + ": "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("pm-char.999 missing"), std::string::npos) << "pm-char.rsc stands in for it";
  EXPECT_NE(r.output.find(" problems\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("SECRET"), std::string::npos) << "no password shown";
  EXPECT_EQ(inst.Read("GATE.LOG").find("SECRET"), std::string::npos);
}

}  // namespace
