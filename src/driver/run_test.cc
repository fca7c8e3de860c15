#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/limits.h"
#include "config/config.h"
#include "driver/run.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

TEST(LanguageNumberTest, ByCountry) {
  static const struct {
    uint16_t country;
    const char* keyboard;
    int expected;
  } cases[] = {
      {1, "", 1},  {42, "", 2}, {43, "", 3}, {49, "", 3}, {41, "SF", 5}, {41, "SG", 3},
      {41, "", 3}, {36, "", 4}, {2, "", 5},  {32, "", 5}, {33, "", 5},   {3, "", 6},
      {34, "", 6}, {31, "", 7}, {7, "", 1},  {44, "", 1}, {0, "", 1},    {33, "SF", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageNumber(c.country, c.keyboard), c.expected) << c.country << " " << c.keyboard;
  }
}

TEST(ProgramDirectoryTest, DirectoryOfThePath) {
  static const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"C:\\PMAIL\\VORLIX.EXE", "C:\\PMAIL\\"},
      {"/srv/pmail/vorlix", "/srv/pmail/"},
      {"C:VORLIX.EXE", "C:"},
      {"vorlix", ""},
      {"/vorlix", "/"},
      // cut to 67 bytes first, then back to the last separator
      {"/" + std::string(70, 'a') + "/vorlix", "/"},
      {"/" + std::string(60, 'a') + "/bcdefgh/vorlix", "/" + std::string(60, 'a') + "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramDirectoryOf(c.path), c.expected) << c.path;
}

// The whole sequence on the test double, with the other subsystems' real code.
class RunSequenceTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    fake_.WriteFile("vorlix.ini", "Address = 2:420/1\r\n");
    // The translation tables of the default code page, as an installation
    // has them: without them the run reports an error.
    for (const char* name : {"pm-char.437", "pm-lmtt.437"}) {
      std::ifstream in(std::string(VORLIX_BINARY_DIR) + "/" + name, std::ios::binary);
      fake_.WriteFile(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  void TearDown() override {
    SetConsoleForm(nullptr);
    ResetOutput();
  }

  int RunWith(const std::vector<std::string>& args) {
    storage_ = {fake_.programPath};
    storage_.insert(storage_.end(), args.begin(), args.end());
    pointers_.clear();
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    try {
      RunGateway(g, static_cast<int>(storage_.size()), pointers_.data());
    } catch (const testing::ExitCalled& e) {
      return e.code;
    }
    return -1;
  }

  testing::FakePlatform fake_;
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
  Gateway g;
};

TEST_F(RunSequenceTest, RunWithoutJobShowsBannerAndIllegalOptions) {
  EXPECT_EQ(RunWith({"/Q", "T"}), kExitRunErrors) << "an option not understood is an error reported";
  EXPECT_EQ(g.run.programDirectory, fake_.root());
  EXPECT_EQ(g.run.noticeboardRoot, fake_.root() + "NB");
  EXPECT_EQ(g.run.headerNames[kHdrContentTransferEncoding], "CONTENT-TRANSFER-ENCODING");
  std::string console = fake_.console;
  size_t banner = console.find("FIDO tosser and scanner for Pegasus Mail");
  size_t illegal = console.find("+++ Illegal option: /Q\n");
  ASSERT_NE(banner, std::string::npos) << console;
  ASSERT_NE(illegal, std::string::npos) << console;
  EXPECT_LT(banner, illegal);
  EXPECT_NE(console.find("Working for address 2:420/1\n"), std::string::npos) << console;
}

TEST_F(RunSequenceTest, NoticeboardRootFromEnvironment) {
  fake_.env["NB"] = "D:\\BOARDS";
  EXPECT_EQ(RunWith({}), 0) << fake_.console;
  EXPECT_EQ(g.run.noticeboardRoot, "D:\\BOARDS");
}

TEST_F(RunSequenceTest, CountryWithoutLanguageBecomesOne) {
  static const struct {
    int16_t country;
    const char* keyboard;
    const char* expected;
  } cases[] = {
      {7, "", "# CountryCode=1 CodePage=437 LangVersion=1"},
      {41, "SF", "# CountryCode=41 CodePage=437 LangVersion=1"},
      {33, "", "# CountryCode=33 CodePage=437 LangVersion=1"},
  };
  for (const auto& c : cases) {
    fake_.console.clear();
    fake_.profile.country.countryCode = c.country;
    fake_.profile.keyboard = c.keyboard;
    EXPECT_EQ(RunWith({"X"}), 0) << c.country;
    EXPECT_NE(fake_.console.find(std::string(c.expected) + "\n"), std::string::npos) << c.country << fake_.console;
  }
}

TEST_F(RunSequenceTest, WaitsForEnterAtTheEnd) {
  fake_.consoleInput = {""};
  EXPECT_EQ(RunWith({"W"}), 0);
  EXPECT_TRUE(fake_.consoleInput.empty());
}

// Another run holds the installation's lock: the run waits for it up to the
// configured time, saying so, and does nothing when it does not get it.
TEST_F(RunSequenceTest, RunWaitsForTheLockThenRefuses) {
  static const struct {
    const char* ini;
    uint64_t heldMs;
    int exitCode;
    bool waits;
  } cases[] = {
      {"", 1500, kExitDone, true},
      {"Wait for another run = 2\r\n", 2000, kExitDone, true},
      {"Wait for another run = 2\r\n", 2100, kExitRunErrors, true},
      {"Wait for another run = 0\r\n", 1, kExitRunErrors, false},
      {"", 60000, kExitDone, true},
      {"", 60100, kExitRunErrors, true},
      {"Wait for another run = x\r\n", 60100, kExitRunErrors, true},  // the default stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + std::to_string(c.heldMs));
    fake_.WriteFile("vorlix.ini", std::string("Address = 2:420/1\r\nLog file = gate.log\r\n") + c.ini);
    fake_.WriteFile("gate.log", "");
    fake_.console.clear();
    fake_.sleptMs = 0;
    fake_.locksHeldElsewhereMs = c.heldMs;
    EXPECT_EQ(RunWith({"TOSS"}), c.exitCode) << fake_.console;
    const std::string lockPath = fake_.root() + "vorlix.lck";
    EXPECT_EQ(fake_.console.find("Waiting up to ") != std::string::npos, c.waits) << fake_.console;
    EXPECT_NE(fake_.console.find(lockPath), std::string::npos) << fake_.console;
    const std::string refusal = "+++ Another run of the gateway holds " + lockPath;
    const bool refused = c.exitCode != kExitDone;
    EXPECT_EQ(fake_.console.find(refusal) != std::string::npos, refused) << fake_.console;
    EXPECT_EQ(fake_.ReadFile("gate.log").find(refusal) != std::string::npos, refused);
  }
  // A run without a job touches nothing and needs no lock.
  fake_.locksHeldElsewhereMs = fake_.sleptMs + 100000;
  fake_.console.clear();
  EXPECT_EQ(RunWith({}), kExitDone) << fake_.console;
}

TEST_F(RunSequenceTest, LongProgramDirectoryStopsInsteadOfReadingAnotherOne) {
  fake_.programPath = "/" + std::string(70, 'p') + "/vorlix";
  EXPECT_EQ(RunWith({}), kExitRunErrors);
  EXPECT_NE(fake_.console.find("+++ Program directory longer than 67 bytes: "), std::string::npos) << fake_.console;
  EXPECT_EQ(fake_.console.find("FIDO tosser"), std::string::npos);
}

class BannerTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  testing::FakePlatform fake_;
  GatewayConfig config;
};

TEST_F(BannerTest, Banner) {
  config.address = "2:420/1.5";
  ShowBanner(config, false);
  std::string title = " \nFIDO tosser and scanner for Pegasus Mail - 0.21\xE1  " + MessageText(26) + "\n";
  EXPECT_EQ(fake_.console, title + "Working for address 2:420/1.5\n");
  fake_.console.clear();
  ShowBanner(config, true);
  EXPECT_EQ(fake_.console, title);
  EXPECT_LE(title.size() - 3, kMessageEntryMax);  // one screen line
}

}  // namespace
}  // namespace vorlix
