// National upper and lower case, and the DOS table they come from.
#include <array>
#include <string>

#include "gtest/gtest.h"
#include "nls/nls.h"
#include "platform/host_tables.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class CaseTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override { SetConsoleForm(ConsoleFormOf(nls)); }
  void TearDown() override { SetConsoleForm(nullptr); }
  void UseCodePage(uint16_t codePage) {
    nls = NlsState{};
    fake.profile.codePage = codePage;
  }
  testing::FakePlatform fake;
};

TEST_F(CaseTest, EmptyTextStaysEmpty) {
  EXPECT_EQ(UpperText(nls, ""), "");
  EXPECT_EQ(LowerText(nls, ""), "");
  EXPECT_EQ(ConsoleText(nls, ""), "");
}

TEST_F(CaseTest, AsciiLettersInEveryCodePage) {
  for (uint16_t codePage : {437, 850, 852, 866, 867, 895, 1250}) {
    UseCodePage(codePage);
    EXPECT_EQ(UpperText(nls, "abc xyz-09"), "ABC XYZ-09") << codePage;
    EXPECT_EQ(LowerText(nls, "ABC XYZ-09"), "abc xyz-09") << codePage;
    EXPECT_EQ(LowerChar(nls, 'Q'), 'q') << codePage;
  }
}

TEST_F(CaseTest, NationalLetters) {
  static const struct {
    uint16_t codePage;
    const char* lower;
    const char* upper;
  } cases[] = {
      {852, "\x9F\xFD\xA7\xD8\x85", "\xAC\xFC\xA6\xB7\xDE"},  // č ř ž ě ů
      {437, "\x84\x94\x81\x82\xA4", "\x8E\x99\x9A\x90\xA5"},  // ä ö ü é ñ
      {866, "\xA0\xE0\xF1", "\x80\x90\xF0"},                  // а р ё
      {895, "\x87\xA9\x96", "\x80\x9E\xA6"},                  // č ř ů
  };
  for (const auto& c : cases) {
    UseCodePage(c.codePage);
    EXPECT_EQ(UpperText(nls, c.lower), c.upper) << c.codePage;
    EXPECT_EQ(LowerText(nls, c.upper), c.lower) << c.codePage;
  }
}

TEST_F(CaseTest, SharedCapitalLowersToTheLowestCode) {
  // In 437 a, à, á and â all upper-case to plain A.
  UseCodePage(437);
  EXPECT_EQ(UpperText(nls, "\x85\xA0\x83"), "AAA");
  EXPECT_EQ(LowerText(nls, "A"), "a");
  EXPECT_EQ(LowerText(nls, "\x85"), "\x85");  // a letter without a capital of its own stays
}

TEST_F(CaseTest, UnknownCodePageKeepsTheAsciiPreFill) {
  UseCodePage(1250);
  uint8_t table[256];
  EXPECT_EQ(GetNationalTable(nls, 2, table, 128), 0);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(table[c], c >= 'a' && c <= 'z' ? c - 32 : c) << c;
  EXPECT_EQ(UpperText(nls, "\x9F\xE8"), "\x9F\xE8");
}

TEST_F(CaseTest, PlacementOfTheDosTable) {
  fake.profile.codePage = 852;
  uint8_t dos[128];
  ASSERT_TRUE(host::UpperCaseTable(852, dos));
  static const struct {
    int16_t placement;
    int count;
    int start;
    int skip;
  } cases[] = {{128, 128, 128, 0}, {0, 128, 0, 0}, {-10, 118, 0, 10},
               {200, 56, 200, 0}, {-200, 0, 0, 0}, {300, 0, 0, 0}};
  for (const auto& c : cases) {
    uint8_t table[256];
    EXPECT_EQ(GetNationalTable(nls, 2, table, c.placement), c.count) << c.placement;
    for (int i = 0; i < 256; ++i) {
      int expected = i >= 'a' && i <= 'z' ? i - 32 : i;
      if (i >= c.start && i < c.start + c.count) expected = dos[i - c.start + c.skip];
      EXPECT_EQ(table[i], expected) << c.placement << " at " << i;
    }
  }
  uint8_t table[256];
  EXPECT_EQ(GetNationalTable(nls, 1, table, 128), 0);
}

TEST_F(CaseTest, DosBefore330UsesTheCaseMapRoutine) {
  testing::FakePlatform old;
  // A DOS whose case-map routine is told apart from the identity.
  for (size_t i = 0; i < old.profile.caseMap.size(); ++i) old.profile.caseMap[i] = static_cast<uint8_t>((128 + i) ^ 1);
  old.profile.dosVersion = 0x0300;
  old.profile.codePage = 852;
  old.profile.country.hasCaseMap = true;
  uint8_t table[256];
  EXPECT_EQ(GetNationalTable(nls, 2, table, 128), 128);
  for (int c = 128; c < 256; ++c) EXPECT_EQ(table[c], c ^ 1) << c;
  EXPECT_EQ(table['a'], 'A');

  old.profile.dosVersion = 0x0200;  // the built-in record has no routine
  EXPECT_EQ(GetNationalTable(nls, 2, table, 128), 0);
  for (int c = 128; c < 256; ++c) EXPECT_EQ(table[c], c) << c;
}

TEST_F(CaseTest, TablesAreBuiltOnce) {
  fake.profile.codePage = 852;
  EXPECT_EQ(UpperText(nls, "\x9F"), "\xAC");
  fake.profile.country = host::CountryRecord(999, 852);
  EXPECT_EQ(UpperText(nls, "\x9F"), "\xAC");
}

}  // namespace
}  // namespace vorlix
