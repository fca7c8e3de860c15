// DOS packed date-times.
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlix {
namespace {

TEST(PackDosDateTimeTest, PacksFieldsAndClampsYears) {
  static const struct {
    DateTime t;
    uint32_t expected;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
      {{1994, 12, 21, 16, 3, 58}, (14u << 25) | (12u << 21) | (21u << 16) | (16u << 11) | (3u << 5) | 29u},
      {{2107, 12, 31, 23, 59, 59}, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
      {{1970, 1, 1, 0, 0, 0}, 0x00210000u},
      {{2200, 1, 1, 0, 0, 0}, (127u << 25) | (1u << 21) | (1u << 16)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackDosDateTime(c.t), c.expected) << c.t.year << "-" << c.t.month;
  }
}

}  // namespace
}  // namespace vorlix
