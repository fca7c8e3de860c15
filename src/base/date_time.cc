// DOS packed date-times.
#include "base/date_time.h"

namespace vorlix {

uint32_t PackDosDateTime(const DateTime& t) {
  uint32_t year = t.year >= 1980 ? t.year - 1980u : 0u;
  if (year > 127) year = 127;
  return (year << 25) | (static_cast<uint32_t>(t.month & 0x0F) << 21) |
         (static_cast<uint32_t>(t.day & 0x1F) << 16) | (static_cast<uint32_t>(t.hour & 0x1F) << 11) |
         (static_cast<uint32_t>(t.minute & 0x3F) << 5) | static_cast<uint32_t>((t.second / 2) & 0x1F);
}

}  // namespace vorlix
