// Values of the control lines that tell a peer how to read a packed message:
// its character set (^ACHRS) and the time zone of its date (^ATZUTC).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// "CP852 2" for code page 852: the identifier and level of a DOS code page
// as character-set declarations name them; empty for code page 0 (none known).
std::string ChrsValue(uint16_t codePage);

// The offset from UTC of a "Time zone" setting, as the time-zone control line
// writes it: "0100", "-0500", "0000" (a positive offset has no sign). The
// setting may be a numeric offset ("+0100", "-05:00", "+1") or a zone name
// ("CET", "GMT", "EST", ...), optionally followed by more words. Empty when
// it reads as neither.
std::string TzutcValue(std::string_view timeZone);

}  // namespace vorlix
