#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "driver/run.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOutput();
    ResetNls();
  }

  // Reads `args` as the parameters after the program's path.
  void Read(const std::vector<std::string>& args) {
    storage_ = {fake_.programPath};
    storage_.insert(storage_.end(), args.begin(), args.end());
    pointers_.clear();
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    run.argc = static_cast<int>(storage_.size());
    run.argv = pointers_.data();
    ReadOptions(run, config);
  }

  std::vector<int> IllegalPositions() const {
    std::vector<int> positions;
    for (size_t i = 0; i < run.options.illegal.size(); ++i) {
      if (run.options.illegal[i]) positions.push_back(static_cast<int>(i));
    }
    for (int p : run.options.illegalLater) positions.push_back(p);
    return positions;
  }

  testing::FakePlatform fake_;
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
  RunState run;
  GatewayConfig config;
};

std::string Join(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

TEST_F(OptionsTest, LettersAndValues) {
  static const struct {
    std::vector<std::string> args;
    bool toss, scan, netmail;
    std::string netmailFile;
    bool trace, wait;
    std::vector<int> illegal;
  } cases[] = {
      {{"TOSS", "SCAN"}, true, true, false, "", false, false, {}},
      {{"SCAN", "TOSS"}, true, true, false, "", false, false, {}},
      {{"TEST", "SEND"}, true, true, false, "", false, false, {}},
      {{"-t", "/s", "w", "m", "R"}, true, true, false, "", false, true, {}},
      {{"  toss  "}, true, false, false, "", false, false, {}},
      {{"NETMAIL", "C:\\OUT\\MSG.TXT"}, false, false, true, "C:\\OUT\\MSG.TXT", false, false, {}},
      {{"N:C:\\OUT\\MSG.TXT"}, false, false, true, "C:\\OUT\\MSG.TXT", false, false, {}},
      {{"n:c:\\Out\\Msg.txt", "T"}, true, false, true, "c:\\Out\\Msg.txt", false, false, {}},
      // the parameter after N is taken as typed, even when it looks like an option
      {{"N", "TOSS"}, false, false, true, "TOSS", false, false, {}},
      {{"T", "NETMAIL"}, true, false, true, "", false, false, {}},
      {{"N", std::string(90, 'f')}, false, false, true, std::string(79, 'f'), false, false, {}},
      {{"y"}, false, false, false, "", true, false, {}},
      {{"T", "S", "Q"}, true, true, false, "", false, false, {3}},
      {{"-"}, false, false, false, "", false, false, {1}},
      {{"/"}, false, false, false, "", false, false, {1}},
      {{":T"}, false, false, false, "", false, false, {1}},
      {{""}, false, false, false, "", false, false, {1}},
      {{"--T"}, false, false, false, "", false, false, {1}},
  };
  for (const auto& c : cases) {
    run = RunState{};
    ResetOutput();
    Read(c.args);
    const Options& o = run.options;
    EXPECT_EQ(o.toss, c.toss) << Join(c.args);
    EXPECT_EQ(o.scan, c.scan) << Join(c.args);
    EXPECT_EQ(o.netmail, c.netmail) << Join(c.args);
    EXPECT_EQ(o.netmailFile, c.netmailFile) << Join(c.args);
    EXPECT_EQ(o.trace, c.trace) << Join(c.args);
    EXPECT_FALSE(o.diagnostics) << Join(c.args);
    EXPECT_EQ(o.waitAtEnd, c.wait) << Join(c.args);
    EXPECT_EQ(IllegalPositions(), c.illegal) << Join(c.args);
  }
  EXPECT_EQ(fake_.console, "");
}

TEST_F(OptionsTest, IllegalOptionBeyondPositionTwentyIsKept) {
  std::vector<std::string> args(20, "T");
  args.push_back("Q1");
  args.push_back("S");
  args.push_back("Q2");
  Read(args);
  EXPECT_EQ(IllegalPositions(), (std::vector<int>{21, 23}));
  EXPECT_TRUE(run.options.scan);
}

TEST_F(OptionsTest, HelpShowsBannerAndUsageThenExits200) {
  config.address = "1:2/3";
  try {
    Read({"T", "-?", "Q"});
    FAIL() << "help did not end the run";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, 200);
  }
  std::string expected = " \nFIDO tosser and scanner for Pegasus Mail - 0.21\xE1  " + MessageText(26) + "\n";
  for (int n = 1; n <= 21; ++n) expected += MessageText(n) + "\n";
  EXPECT_EQ(fake_.console, expected);
  EXPECT_TRUE(run.options.toss);  // options before the help have taken effect
  EXPECT_FALSE(run.options.illegal[3]);
}

TEST_F(OptionsTest, LongHelpAndVersionOptions) {
  std::string help = " \nFIDO tosser and scanner for Pegasus Mail - 0.21\xE1  " + MessageText(26) + "\n";
  for (int n = 1; n <= 21; ++n) help += MessageText(n) + "\n";
  static const struct {
    std::string option;
    int code;
    bool help;
  } cases[] = {
      {"--help", 200, true},
      {"--HELP", 200, true},
      {"--version", 0, false},
      {"--Version", 0, false},
  };
  for (const auto& c : cases) {
    run = RunState{};
    ResetOutput();
    fake_.console.clear();
    try {
      Read({"T", c.option, "Q"});
      ADD_FAILURE() << c.option << " did not end the run";
    } catch (const testing::ExitCalled& e) {
      EXPECT_EQ(e.code, c.code) << c.option;
    }
    EXPECT_EQ(fake_.console, c.help ? help : std::string("vorlix 0.21\xE1\n")) << c.option;
  }
  // Only the whole words: anything else after "--" is no option.
  for (const char* option : {"--helpme", "--v", "--vers"}) {
    run = RunState{};
    ResetOutput();
    Read({option});
    EXPECT_EQ(IllegalPositions(), std::vector<int>{1}) << option;
  }
}

TEST_F(OptionsTest, DiagnosticFileReceivesEveryParameter) {
  std::string diag = fake_.Path("diag.txt");
  fake_.WriteFile("diag.txt", "old contents that must go");
  Read({"T", " x:" + diag, "Q"});
  ShowLine("+++ Illegal option: Q");
  FlushOutput();
  EXPECT_TRUE(DiagnosticsOn());
  EXPECT_EQ(fake_.console, "");
  EXPECT_EQ(fake_.ReadFile("diag.txt"), "# par0 =[" + fake_.programPath + "]\r\n# par1 =[T]\r\n# par2 =[ x:" + diag +
                                            "]\r\n# par3 =[Q]\r\n+++ Illegal option: Q\r\n");
}

TEST_F(OptionsTest, DiagnosticsWithoutFileOrWithBadFileGoToConsole) {
  for (const std::string& option : {std::string("X"), "X:" + fake_.Path("no/such/dir/diag.txt")}) {
    run = RunState{};
    ResetOutput();
    fake_.console.clear();
    Read({option});
    EXPECT_TRUE(DiagnosticsOn()) << option;
    EXPECT_EQ(fake_.console, "# par0 =[" + fake_.programPath + "]\n# par1 =[" + option + "]\n") << option;
  }
}

TEST_F(OptionsTest, TraceNeedsDiagnostics) {
  Read({"Y"});
  Trace("ProvedSCAN");
  EXPECT_EQ(fake_.console, "");
  run = RunState{};
  ResetOutput();
  Read({"Y", "X"});
  fake_.console.clear();
  Trace("ProvedSCAN");
  EXPECT_EQ(fake_.console, "* ProvedSCAN\n");
}

}  // namespace
}  // namespace vorlix
