#include "config/config_values.h"

#include <string>

#include <gtest/gtest.h>


namespace vorlix {
namespace {

TEST(ConfigValuesTest, AddressTexts) {
  static const struct {
    const char* text;
    bool address;
  } cases[] = {
      {"2:999/999.1", true}, {"2:201/330", true},  {"201/0", true},       {"1:2/3@fidonet", true},
      {"2:999/999.1x", false}, {"2:999", false},   {"", false},          {"2:/3", false},
      {"2:1/2.", false},       {"1:2/3@", false}, {"70000:1/1", false}, {"a:1/1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAddressText(c.text), c.address) << c.text;
}

TEST(ConfigValuesTest, ProblemsOfValues) {
  const KeyRule address{KeyKind::kAddress, 20, 0, 0};
  const KeyRule margin{KeyKind::kNumber, 0, 10, 255};
  const KeyRule yesNo{KeyKind::kYesNo, 0, 0, 0};
  const KeyRule secret{KeyKind::kSecret, 8, 0, 0};
  const KeyRule origin{KeyKind::kAsWritten, 33, 0, 0};
  const KeyRule file{KeyKind::kFileName, 79, 0, 0};
  static const struct {
    const KeyRule* rule;
    std::string value;
    std::string raw;
    size_t prefixed;
    std::string problem;
  } cases[] = {
      {&address, "2:999/999.1", " 2:999/999.1", 0, ""},
      {&address, "2:999/999.1x", "", 0, "2:999/999.1x is no FidoNet address"},
      {&address, std::string(21, '1'), "", 0, "longer than 20 bytes, cut"},
      {&margin, "72", "", 0, ""},
      {&margin, "5", "", 0, "5 is no number from 10 to 255"},
      {&margin, "abc", "", 0, "abc is no number from 10 to 255"},
      {&yesNo, "yes", "", 0, ""},
      {&yesNo, "0", "", 0, "0 is neither Yes nor No"},
      {&secret, "TOPSECRET", "", 0, "longer than 8 bytes, cut"},
      {&origin, "x", std::string(34, ' '), 0, "longer than 33 bytes, cut"},
      {&file, "ALIAS.TXT", "", 80, "longer than 79 bytes, cut"},
      {&file, "ALIAS.TXT", "", 40, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueProblem(*c.rule, c.value, c.raw, c.prefixed), c.problem) << c.value;
  }
}

}  // namespace
}  // namespace vorlix
