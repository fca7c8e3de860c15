#include "scan/kludge_values.h"

#include <gtest/gtest.h>

namespace vorlix {
namespace {

TEST(KludgeValuesTest, CharacterSetOfACodePage) {
  EXPECT_EQ(ChrsValue(852), "CP852 2");
  EXPECT_EQ(ChrsValue(437), "CP437 2");
  EXPECT_EQ(ChrsValue(866), "CP866 2");
  EXPECT_EQ(ChrsValue(0), "");
}

TEST(KludgeValuesTest, OffsetOfATimeZoneSetting) {
  static const struct {
    const char* setting;
    const char* offset;
  } cases[] = {
      {"+0100", "0100"},  {"-0500", "-0500"}, {"+0530", "0530"},   {"0000", "0000"},   {"-0000", "0000"},
      {"+01:00", "0100"}, {"+1", "0100"},     {"-10", "-1000"},    {"CET", "0100"},    {"cest", "0200"},
      {"GMT", "0000"},    {"EST", "-0500"},   {"PDT", "-0700"},    {"UTC+2", "0200"},  {"GMT-0330", "-0330"},
      {" +0100 (CET)", "0100"},
      // Not a zone: no line at all rather than a wrong one.
      {"", ""},           {"  ", ""},         {"XYZ", ""},         {"+2500", ""},      {"+01000", ""},
      {"+1:0", ""},       {"UTC+", ""},       {"+", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TzutcValue(c.setting), c.offset) << "[" << c.setting << "]";
}

}  // namespace
}  // namespace vorlix
