// Upper-case hexadecimal texts of numbers, most significant digit first.
#pragma once

#include <cstdint>
#include <string>

namespace vorlix {

std::string HexByte(uint8_t value);
std::string HexWord(uint16_t value);
std::string HexLong(uint32_t value);
// HexLong without its leading zeros ("" for 0).
std::string HexLongShort(uint32_t value);

}  // namespace vorlix
