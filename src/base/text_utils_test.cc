// Space removal and the small number texts.
#include "base/text_utils.h"

#include <string>

#include "gtest/gtest.h"

namespace vorlix {
namespace {

TEST(Spaces, TrimTrimRightRemoveSpaces) {
  static const struct {
    const char* input;
    const char* trim;
    const char* trimRight;
    const char* removed;
  } cases[] = {
      {"  JAN ", "JAN", "  JAN", "JAN"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\tJAN\t ", "\tJAN\t", "\tJAN\t", "\tJAN\t"},
      {"J AN NO VAK", "J AN NO VAK", "J AN NO VAK", "JANNOVAK"},
      {" a  b ", "a  b", " a  b", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.input), c.trim) << '"' << c.input << '"';
    EXPECT_EQ(TrimRight(c.input), c.trimRight) << '"' << c.input << '"';
    EXPECT_EQ(RemoveSpaces(c.input), c.removed) << '"' << c.input << '"';
  }
}

TEST(NumberTexts, TwoDigitAndDecimal) {
  static const struct {
    unsigned value;
    const char* expected;
  } twoDigits[] = {{0, "00"}, {7, "07"}, {12, "12"}, {1994, "1994"}};
  for (const auto& c : twoDigits) EXPECT_EQ(TwoDigitText(c.value), c.expected) << c.value;
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(NumberText(4294967296LL), "4294967296");
}

}  // namespace
}  // namespace vorlix
