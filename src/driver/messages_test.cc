#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "driver/output.h"
#include "driver/run_state.h"
#include "names/limits.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetNls();
    ResetConfig();
  }
  testing::FakePlatform fake_;
};

TEST_F(MessagesTest, TableEntries) {
  for (int n = 1; n <= 37; ++n) {
    EXPECT_LE(MessageText(n).size(), kMessageEntryMax) << n;
    EXPECT_FALSE(MessageText(n).empty()) << n;
  }
  EXPECT_EQ(MessageText(1), "Usage:     VORLIX [options]");
  EXPECT_EQ(MessageText(20), " ");
  EXPECT_EQ(MessageText(29), "New mail from ~f: \"~s\"");
  EXPECT_EQ(MessageText(33), "+++ SUPERVISOR account not found. ");
  EXPECT_EQ(MessageText(34), "+++ Illegal option: ");
  EXPECT_EQ(std::string(kVersionText), "0.21\xE1");
}

TEST_F(MessagesTest, MessageNumberOutOfRangeIsAnInternalError) {
  try {
    MessageText(38);
    FAIL();
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(fake_.console, "+++ internal error: MessageText 38\n");
}

TEST_F(MessagesTest, ReplaceMark) {
  static const struct {
    const char* text;
    const char* value;
    const char* expected;
  } cases[] = {
      {"Working for address #", "1:2/3", "Working for address 1:2/3"},
      {"Working for address #", "", "Working for address "},
      {"a#b#", "X", "aXb#"},
      {"no mark", "X", "no mark"},
      {"#", "##", "##"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceMark(c.text, c.value), c.expected) << c.text;
}

TEST_F(MessagesTest, ShowOpenError) {
  ShowOpenError(3, "D:\\X");
  ShowOpenError(2, "C:\\PMAIL\\ALIAS.TXT");
  ShowOpenError(5, "C:\\#1");  // a "#" in the name stays
  EXPECT_EQ(fake_.console,
            "+++ Open error 3, file=D:\\X\n+++ Open error 2, file=C:\\PMAIL\\ALIAS.TXT\n"
            "+++ Open error 5, file=C:\\#1\n");
}

TEST_F(MessagesTest, NumberTexts) {
  static const struct {
    unsigned value;
    const char* expected;
  } twoDigits[] = {{0, "00"}, {7, "07"}, {12, "12"}, {1994, "1994"}};
  for (const auto& c : twoDigits) EXPECT_EQ(TwoDigitText(c.value), c.expected) << c.value;
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(NumberText(4294967296LL), "4294967296");
}

TEST_F(MessagesTest, LogStampText) {
  fake_.now = DateTime{1995, 3, 5, 7, 4, 9};
  EXPECT_EQ(LogStampText(), "05 Mar 1995 07:04:09");
  fake_.now = DateTime{2031, 12, 31, 23, 59, 0};
  EXPECT_EQ(LogStampText(), "31 Dec 2031 23:59:00");
}

TEST_F(MessagesTest, Banner) {
  Config().address = "2:420/1.5";
  ShowBanner(false);
  std::string title = " \nFIDO tosser and scanner for Pegasus Mail - 0.21\xE1  " + MessageText(26) + "\n";
  EXPECT_EQ(fake_.console, title + "Working for address 2:420/1.5\n");
  fake_.console.clear();
  ShowBanner(true);
  EXPECT_EQ(fake_.console, title);
  EXPECT_LE(title.size() - 3, kMessageEntryMax);  // one screen line
}

}  // namespace
}  // namespace vorlix
