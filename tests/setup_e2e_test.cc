// The README's set-up of a Pegasus Mail directory, done as a new sysop does
// it: scripts/setup-pmail on an empty directory against an installed layout
// (the built program and resource files under a scratch prefix), then a toss
// of a sample packet files the echomail into the area's noticeboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

const std::string kScript = VORLIX_SOURCE_DIR "/scripts/setup-pmail";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the package installs, as links to the build tree.
    inst_.Mkdir("usr/bin");
    inst_.Mkdir("usr/share/vorlix");
    fs::create_symlink(VORLIX_BINARY, inst_.Path("usr/bin/vorlix"));
    for (const auto& entry : fs::directory_iterator(VORLIX_BINARY_DIR)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("pm-char.", 0) == 0 || name.rfind("pm-lmtt.", 0) == 0) {
        fs::create_symlink(entry.path(), inst_.Path("usr/share/vorlix/" + name));
      }
    }
    inst_.Mkdir("pmail");
  }

  RunResult Setup(std::map<std::string, std::string> env) {
    env.emplace("PMAIL", inst_.Path("pmail"));
    env.emplace("PREFIX", inst_.Path("usr"));
    return inst_.RunProgram("/bin/sh", {kScript}, inst_.dir(), env);
  }

  std::vector<std::string> Files(const std::string& relative) {
    std::vector<std::string> names;
    for (const std::string& name : inst_.List(relative)) {
      if (name != "nb.id") names.push_back(name);
    }
    return names;
  }

  const std::map<std::string, std::string> kSampleEnv = {{"ADDRESS", "2:999/999.1"}, {"UPLINK", "2:999/999"},
                                                         {"PASSWORD", "SAMPLE"},      {"SYSOP", "JNOVAK"},
                                                         {"AREAS", "CZ.PROG R50.SYSOP"}};
  Installation inst_;
};

TEST_F(SetupTest, ReadmeShowsTheScriptAsItIs) {
  const std::string script = ReadFile(kScript);
  ASSERT_FALSE(script.empty());
  EXPECT_NE(ReadFile(VORLIX_SOURCE_DIR "/README.md").find(script), std::string::npos)
      << "README.md must show scripts/setup-pmail verbatim";
}

TEST_F(SetupTest, EmptyDirectoryIsCheckedCleanAndTossesEchomailIntoBoards) {
  RunResult setup = Setup(kSampleEnv);
  ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.errorOutput;
  EXPECT_NE(setup.output.find("vorlix.ini: no problems"), std::string::npos) << setup.output;
  EXPECT_EQ(setup.output.find("+++"), std::string::npos) << setup.output;

  inst_.Write("pmail/IN/65A59C01.pkt", ReadFile(VORLIX_SOURCE_DIR "/examples/pmail/IN/65A59C01.pkt"));
  RunResult toss = inst_.RunProgram(inst_.Path("pmail/vorlix"), {"TOSS"}, inst_.Path("pmail"),
                                    {{"DOS_COUNTRY", "42,852"}});
  EXPECT_EQ(toss.exitCode, 0) << toss.output;
  EXPECT_EQ(toss.output.find("+++"), std::string::npos) << toss.output;
  EXPECT_NE(toss.output.find("Tossed: 1 packet"), std::string::npos) << toss.output;
  EXPECT_FALSE(Files("pmail/NB/FIDO/CZPROG").empty()) << toss.output;
  // Nothing filed as netmail outside the installation's new-mail directories.
  for (const auto& entry : fs::recursive_directory_iterator(inst_.Path("pmail"))) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(':'), std::string::npos) << entry.path();
    EXPECT_EQ(name.find('\\'), std::string::npos) << entry.path();
  }
}

TEST_F(SetupTest, SecondRunKeepsTheSysopsFiles) {
  ASSERT_EQ(Setup(kSampleEnv).exitCode, 0);
  inst_.Write("pmail/aliases.txt", "Jan Novak = JNOVAK\n");
  const std::string ini = inst_.Read("pmail/vorlix.ini");
  std::map<std::string, std::string> other = kSampleEnv;
  other["ADDRESS"] = "2:999/999.2";
  RunResult again = Setup(other);
  EXPECT_EQ(again.exitCode, 0) << again.output << again.errorOutput;
  EXPECT_EQ(inst_.Read("pmail/vorlix.ini"), ini);
  EXPECT_EQ(inst_.Read("pmail/aliases.txt"), "Jan Novak = JNOVAK\n");
}

TEST_F(SetupTest, MissingAddressStopsBeforeAnythingIsWritten) {
  std::map<std::string, std::string> env = kSampleEnv;
  env.erase("ADDRESS");
  RunResult r = Setup(env);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.errorOutput.find("ADDRESS"), std::string::npos) << r.errorOutput;
  EXPECT_TRUE(inst_.List("pmail").empty());
}

}  // namespace
