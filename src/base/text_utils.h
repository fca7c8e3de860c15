// Space removal and the small number texts. "Space" is byte 32 alone.
#pragma once

#include <string>
#include <string_view>

namespace vorlix {

std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::string RemoveSpaces(std::string_view s);

// Decimal, at least two digits ("07").
std::string TwoDigitText(unsigned value);
std::string NumberText(long long value);

}  // namespace vorlix
