#include "config/pmail_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "config/config.h"
#include "config/config_fixture.h"

namespace vorlix {
namespace {

using PmEnvTest = ConfigFixture;

TEST_F(PmEnvTest, ReadPmSystemTakesBothKeysWithCaseKept) {
  pmEnv.staticNewMailPath = "stale";
  fake.WriteFile("pmsystem.ini",
                 "[Mail]\r\n"
                 "Static new mail directory path = D:\\MAIL\\~8\r\n"
                 "other key = x\r\n"
                 "QUERY PROGRAM FOR NEW MAIL DIRECTORY=c:\\pmail\\Ask New.exe\r\n"
                 "Static new mail directory path\r\n");
  ReadPmSystem(nls, run, pmEnv);
  EXPECT_EQ(pmEnv.staticNewMailPath, "D:\\MAIL\\~8");
  EXPECT_EQ(pmEnv.newMailQueryProgram, "c:\\pmail\\AskNew.exe");
  EXPECT_EQ(fake.console, "");
}

TEST_F(PmEnvTest, ReadPmSystemCutsAndClears) {
  fake.WriteFile("pmsystem.ini", "Static new mail directory path=" + std::string(100, 'd') +
                                     "\nQuery program for new mail directory=" + std::string(100, 'q') + "\n");
  ReadPmSystem(nls, run, pmEnv);
  EXPECT_EQ(pmEnv.staticNewMailPath, std::string(67, 'd'));
  EXPECT_EQ(pmEnv.newMailQueryProgram, std::string(79, 'q'));
  fake.WriteFile("pmsystem.ini", "[nothing]\n");
  ReadPmSystem(nls, run, pmEnv);
  EXPECT_EQ(pmEnv.staticNewMailPath, "");
  EXPECT_EQ(pmEnv.newMailQueryProgram, "");
}

TEST_F(PmEnvTest, ReadPmDefaults) {
  static const struct {
    const char* file;  // nullptr: no pmdflts.ini
    int expected;
  } cases[] = {
      {nullptr, 78},
      {"[General]\r\nDefault right margin=72\r\n", 72},
      {"[A]\nx=1\n[B]\n Default Right Margin = 6 0\n", 60},
      {"Default right margin=$40\n", 64},
      {"Default right margin=abc\n", 0},
      {"Default right margin=300\n", 78},
      {"Default right margin=-1\n", 78},
      {"Default right margin=50\nDefault right margin=55\n", 55},
      {"Right margin=50\n", 78},
  };
  for (const auto& c : cases) {
    pmEnv = PmEnvironment{};
    if (c.file == nullptr) {
      (void)fake.Remove(fake.Path("pmdflts.ini"));
    } else {
      fake.WriteFile("pmdflts.ini", c.file);
    }
    EXPECT_EQ(ReadPmDefaults(nls, run, pmEnv), c.expected) << (c.file ? c.file : "(missing)");
    EXPECT_EQ(pmEnv.defaultRightMargin, c.expected) << (c.file ? c.file : "(missing)");
  }
}

// Block 0 is not read; block k holds its name at 512 * k + 4.
std::string GateFile(const std::vector<std::string>& names) {
  std::string file(512 * (names.size() + 1), '\0');
  for (size_t k = 0; k < names.size(); ++k) file.replace(512 * (k + 1) + 4, names[k].size(), names[k]);
  return file;
}

TEST_F(PmEnvTest, FindGatewayBlocks) {
  static const struct {
    std::vector<std::string> blocks;
    const char* gatewayName;
    int expected;
  } cases[] = {
      {{"FIDO", "UUCP"}, "FIDO", 1},
      {{"FIDO", "UUCP"}, "UUCP", 2},
      {{"FIDO", "UUCP", "FIDO"}, "FIDO", 3},
      {{"fido"}, "FIDO", 0},
      {{"FIDOGATEWAYNAMEXXXXX"}, "FIDOGATEWAYNAME", 1},
      {{"FIDOGATEWAYNAM"}, "FIDOGATEWAYNAME", 0},
      {{"FIDO"}, "", 0},
      {{}, "FIDO", 0},
  };
  for (const auto& c : cases) {
    fake.WriteFile("pmgate.sys", GateFile(c.blocks));
    config.gatewayName = c.gatewayName;
    EXPECT_EQ(FindGateway(run, config), c.expected) << c.gatewayName << " in " << c.blocks.size() << " blocks";
  }
}

TEST_F(PmEnvTest, FindGatewayDiagnostics) {
  Diagnostics();
  // Block 0 carries a name too: it must not be read.
  std::string file = GateFile({"FIDO", "UUCP"});
  file.replace(4, 4, "ZERO");
  fake.WriteFile("pmgate.sys", file);
  EXPECT_EQ(FindGateway(run, config), 1);
  EXPECT_EQ(fake.console, "# " + fake.root() +
                              "pmgate.sys\n"
                              "#   gate 1 = FIDO\n"
                              "#   gate 2 = UUCP\n"
                              "#   gate 3 = \n");
}

TEST_F(PmEnvTest, FindGatewayWithoutFile) {
  Diagnostics();
  EXPECT_EQ(FindGateway(run, config), 0);
  EXPECT_EQ(fake.console, "# " + fake.root() + "pmgate.sys\n");
}

TEST_F(PmEnvTest, ExpandNewMailPathTemplates) {
  fake.env["MAIL"] = "D:\\post";
  static const struct {
    const char* templateText;
    bool netWare;
    const char* server;
    const char* user;
    uint32_t id;
    std::string expected;
  } cases[] = {
      {"", true, "ADMIN", "JNOVAK", 0x1A000003, "ADMIN\\SYS:\\MAIL\\1A000003"},
      {"", true, "", "JNOVAK", 0x1A000003, "\\SYS:\\MAIL\\1A000003"},
      {"", true, "ADMIN", "JNOVAK", 0x00000A0B, "ADMIN\\SYS:\\MAIL\\A0B"},
      {"", false, "", "JOHN", 0, "C:\\PMAIL\\JOHN"},
      {"~%MAIL%\\~N", false, "", "JOHN", 0, "D:\\post\\JOHN"},
      {"~%mail%\\~n", false, "", "JOHN", 0, "D:\\post\\JOHN"},
      {"~%MAIL", false, "", "JOHN", 0, "D:\\post"},
      {"x~%UNSET%y", false, "", "JOHN", 0, "XY"},
      {"~B~~", false, "", "JOHN", 0, "~"},
      {"~B", true, "ADMIN", "JOHN", 1, "1"},
      {"a~Zb~", false, "", "JOHN", 0, "AB"},
      {"d:\\mail\\~8", true, "ADMIN", "jnovak", 0, "D:\\MAIL\\jnovak"},
      // A user name is inserted, never expanded again.
      {"~N", false, "", "A~B~%MAIL%", 5, "A~B~%MAIL%"},
      {"~N~N~N", false, "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFG"},
  };
  for (const auto& c : cases) {
    run.netWarePresent = c.netWare;
    run.fileServerName = c.server;
    EXPECT_EQ(ExpandNewMailPath(nls, run, c.templateText, c.user, c.id), c.expected)
        << c.templateText << " user " << c.user;
  }
  EXPECT_EQ(fake.console, "");
}

TEST_F(PmEnvTest, ExpandNewMailPathCutsTheTemplate) {
  // The template is cut to 79 before it is expanded: the "~N" beyond is lost.
  EXPECT_EQ(ExpandNewMailPath(nls, run, std::string(78, 'a') + "b~N", "JOHN", 0), std::string(78, 'A') + "B");
}

TEST_F(PmEnvTest, ExpandNewMailPathReadsPmailCfg) {
  Diagnostics();
  std::string cfg(200, '\0');
  cfg.replace(0, 9, "PMAIL CFG");
  cfg.replace(66, 8, "e:\\pm\\~8");
  fake.WriteFile("pmail.cfg", cfg);
  EXPECT_EQ(ExpandNewMailPath(nls, run, "", "JOHN", 0), "E:\\PM\\JOHN");
  EXPECT_EQ(fake.console, "# " + fake.root() +
                              "pmail.cfg\n"
                              "# pmail.cfg [1]=PMAIL CFG\n"
                              "# pmail.cfg [2]=e:\\pm\\~8\n");
  // Read anew each time: a changed file counts at once.
  cfg.replace(66, 8, "f:\\pm\\~8");
  fake.WriteFile("pmail.cfg", cfg);
  EXPECT_EQ(ExpandNewMailPath(nls, run, "", "JOHN", 0), "F:\\PM\\JOHN");
}

TEST_F(PmEnvTest, ReadZeroText) {
  std::string bytes = std::string("HELLO") + '\0' + "WORLD" + '\0' + std::string(100, 'z');
  fake.WriteFile("zero.bin", bytes);
  std::unique_ptr<ByteFile> file;
  ASSERT_EQ(Os().files().Open(fake.Path("zero.bin"), OpenMode::kRead, &file), kDosOk);
  static const struct {
    long long offset;
    std::string expected;
  } cases[] = {
      {0, "HELLO"},
      {6, "WORLD"},
      {5, ""},
      {12, std::string(79, 'z')},
      {static_cast<long long>(bytes.size()) - 3, "zzz"},
      {static_cast<long long>(bytes.size()), ""},
      {100000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadZeroText(*file, c.offset), c.expected) << c.offset;
  ASSERT_EQ(file->Seek(2), kDosOk);
  EXPECT_EQ(ReadZeroText(*file, -1), "LLO");
  (void)file->Close();
}

// A workstation whose noticeboard root lies on a file server's volume.
class NetworkDriveFake : public testing::FakePlatform {
 public:
  std::string canonical;
  // DOS function 60h asks the file system too.
  std::string CanonicalPath(const std::string&) override { return canonical; }
};

using ZjistiNbServerTest = BasicConfigFixture<NetworkDriveFake>;

TEST_F(ZjistiNbServerTest, SplitsTheServerFromTheCanonicalForm) {
  static const struct {
    const char* canonical;
    const char* expected;
  } cases[] = {
      {"\\\\ADMIN\\SYS\\PMAIL\\NB", "# NB: F:\\PMAIL\\NB;ADMIN\\SYS\\PMAIL\\NB;ADMIN\n"},
      {"\\\\ADMIN", "# NB: F:\\PMAIL\\NB;ADMIN;ADMIN\n"},
      {"/srv/pmail/nb", "# NB: F:\\PMAIL\\NB;/srv/pmail/nb;\n"},
  };
  Diagnostics();
  run.noticeboardRoot = "F:\\PMAIL\\NB";
  for (const auto& c : cases) {
    fake.console.clear();
    fake.canonical = c.canonical;
    ZjistiNbServer(run);
    EXPECT_EQ(fake.console, c.expected) << c.canonical;
  }
}

TEST_F(ZjistiNbServerTest, TraceAndQuietWithoutDiagnostics) {
  run.noticeboardRoot = "F:\\NB";
  fake.canonical = "\\\\ADMIN\\SYS\\NB";
  ZjistiNbServer(run);
  EXPECT_EQ(fake.console, "");
  Diagnostics();
  SetTrace(true);
  ZjistiNbServer(run);
  EXPECT_EQ(fake.console, "* ZjistiNbServer F:\\NB\n# NB: F:\\NB;ADMIN\\SYS\\NB;ADMIN\n");
}

}  // namespace
}  // namespace vorlix
