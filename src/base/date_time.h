// A reading of the clock and the DOS packed date-time.
#pragma once

#include <cstdint>

namespace vorlix {

// Local date and time, one reading of the clock.
struct DateTime {
  uint16_t year = 1980;
  uint16_t month = 1;  // 1..12
  uint16_t day = 1;    // 1..31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

// DOS packed date-time: bits 31..25 year-1980, 24..21 month, 20..16 day,
// 15..11 hour, 10..5 minute, 4..0 seconds/2.
uint32_t PackDosDateTime(const DateTime& t);

}  // namespace vorlix
