#include <gtest/gtest.h>

#include <string>

#include "base/limits.h"
#include "base/run_state.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOutput();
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
    EXPECT_EQ(e.code, kExitRunErrors);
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

}  // namespace
}  // namespace vorlix
