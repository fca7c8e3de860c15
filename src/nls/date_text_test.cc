// Dates and times in the country's form.
#include <string>

#include "gtest/gtest.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class DateTextTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override { SetConsoleForm(ConsoleFormOf(nls)); }
  void TearDown() override { SetConsoleForm(nullptr); }
  void Settings(uint16_t order, char dateSeparator, bool clock24, char timeSeparator = ':') {
    fake.profile.country.dateOrder = order;
    fake.profile.country.dateSeparator[0] = static_cast<uint8_t>(dateSeparator);
    fake.profile.country.dateSeparator[1] = 0;
    fake.profile.country.timeFormat = clock24 ? 1 : 0;
    fake.profile.country.timeSeparator[0] = static_cast<uint8_t>(timeSeparator);
    fake.profile.country.timeSeparator[1] = 0;
  }
  testing::FakePlatform fake;
};

TEST_F(DateTextTest, Dates) {
  static const struct {
    uint16_t order;
    char separator;
    uint16_t year, month, day, modulus;
    const char* text;
  } cases[] = {
      {1, '.', 1995, 3, 5, 10000, "05.03.1995"}, {0, '/', 1994, 12, 21, 10000, "12/21/1994"},
      {0, '/', 1994, 12, 21, 100, "12/21/94"},   {0, '/', 2005, 1, 2, 100, "01/02/05"},
      {2, '-', 1995, 3, 5, 10000, "1995-03-05"}, {1, '.', 12345, 123, 456, 65535, "45.12.1234"},
      {1, '.', 1995, 3, 5, 0, "05.03.1995"},
  };
  for (const auto& c : cases) {
    Settings(c.order, c.separator, true);
    EXPECT_EQ(DateText(c.year, c.month, c.day, c.modulus), c.text) << c.text;
  }
  Settings(1, '.', true);
  EXPECT_EQ(DateText4(1995, 3, 5), "05.03.1995");
}

TEST_F(DateTextTest, Times) {
  static const struct {
    bool clock24;
    uint16_t hour, minute, second;
    const char* text;
  } cases[] = {
      {true, 7, 4, 9, "07:04:09"},      {true, 16, 30, 0, "16:30:00"},    {false, 16, 30, 0, "04:30:00 pm"},
      {false, 9, 5, 0, "09:05:00 am"},  {false, 0, 0, 0, "00:00:00 am"},  {false, 12, 0, 0, "12:00:00 am"},
      {false, 23, 59, 59, "11:59:59 pm"},
  };
  for (const auto& c : cases) {
    Settings(1, '.', c.clock24);
    EXPECT_EQ(TimeText(c.hour, c.minute, c.second), c.text) << c.text;
  }
  Settings(1, '.', true, '.');
  EXPECT_EQ(TimeText(7, 4, 9), "07.04.09");
}

TEST_F(DateTextTest, MonthNames) {
  EXPECT_STREQ(MonthNames[0], "Jan");
  EXPECT_STREQ(MonthNames[4], "May");
  EXPECT_STREQ(MonthNames[11], "Dec");
}

TEST_F(DateTextTest, LogStampText) {
  fake.now = DateTime{1995, 3, 5, 7, 4, 9};
  EXPECT_EQ(LogStampText(), "05 Mar 1995 07:04:09");
  fake.now = DateTime{2031, 12, 31, 23, 59, 0};
  EXPECT_EQ(LogStampText(), "31 Dec 2031 23:59:00");
}

}  // namespace
}  // namespace vorlix
