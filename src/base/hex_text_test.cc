// Hexadecimal texts.
#include "base/hex_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlix {
namespace {

TEST(HexTextTest, Digits) {
  static const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {HexLong(1), "00000001"},         {HexLong(0xDEADBEEF), "DEADBEEF"}, {HexLongShort(1), "1"},
      {HexLongShort(0), ""},            {HexLongShort(0x1A000003), "1A000003"},
      {HexLongShort(0x00F0), "F0"},     {HexWord(0x1234), "1234"},         {HexWord(0), "0000"},
      {HexByte(233), "E9"},             {HexByte(0), "00"},                {HexByte(0x0F), "0F"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.expected;
}

}  // namespace
}  // namespace vorlix
