// Upper-case hexadecimal texts of numbers, most significant digit first.
#include "base/hex_text.h"

namespace vorlix {

static std::string HexDigits(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string HexByte(uint8_t value) { return HexDigits(value, 2); }
std::string HexWord(uint16_t value) { return HexDigits(value, 4); }
std::string HexLong(uint32_t value) { return HexDigits(value, 8); }

std::string HexLongShort(uint32_t value) {
  std::string text = HexLong(value);
  const size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace vorlix
