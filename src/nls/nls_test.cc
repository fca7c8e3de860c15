// Country settings and code page as the DOS services give them.
#include "nls/nls.h"

#include "gtest/gtest.h"
#include "platform/host_tables.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class CountryTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override { SetConsoleForm(ConsoleFormOf(nls)); }
  void TearDown() override { SetConsoleForm(nullptr); }
  testing::FakePlatform fake;
};

TEST_F(CountryTest, DosVersionIsMajorThenMinor) {
  static const struct {
    uint16_t dos;
    uint16_t wanted;
    bool atLeast;
  } cases[] = {{0x0616, 0x031E, true}, {0x031E, 0x031E, true}, {0x031D, 0x031E, false},
               {0x0400, 0x031E, true}, {0x020A, 0x020A, true}, {0x0209, 0x020A, false}};
  for (const auto& c : cases) {
    fake.profile.dosVersion = c.dos;
    EXPECT_EQ(DosVersionAtLeast(c.wanted), c.atLeast) << std::hex << c.dos << " " << c.wanted;
  }
}

TEST_F(CountryTest, FieldsAreTakenUpToTheirNul) {
  fake.profile.country = host::CountryRecord(42, 852);
  EXPECT_EQ(DosCountryCode(), 42);
  EXPECT_EQ(DateOrder(), 1);
  EXPECT_TRUE(Clock24Hour());
  EXPECT_EQ(CurrencySymbol(), "K\x9F");
  EXPECT_EQ(DateSeparator(), ".");
  EXPECT_EQ(TimeSeparator(), ":");

  const uint8_t full[5] = {'A', 'B', 'C', 'D', 'E'};
  std::copy(full, full + 5, fake.profile.country.currency);
  fake.profile.country.timeSeparator[0] = ':';
  fake.profile.country.timeSeparator[1] = '.';
  EXPECT_EQ(CurrencySymbol(), "ABCDE");
  EXPECT_EQ(TimeSeparator(), ":.");
}

TEST_F(CountryTest, CountryIsAskedForEachTime) {
  fake.profile.country = host::CountryRecord(1, 437);
  EXPECT_EQ(DateSeparator(), "-");
  fake.profile.country = host::CountryRecord(42, 852);
  EXPECT_EQ(DateSeparator(), ".");
}

TEST_F(CountryTest, OldDosHasTheBuiltInRecord) {
  fake.profile.country = host::CountryRecord(42, 852);
  fake.profile.dosVersion = 0x0200;
  CountryInfo info = ReadCountryInfo();
  EXPECT_EQ(info.countryCode, 0);
  EXPECT_EQ(info.dateOrder, 1);
  EXPECT_EQ(CurrencySymbol(), "$");
  EXPECT_EQ(DateSeparator(), "-");
  EXPECT_EQ(TimeSeparator(), ":");
  EXPECT_TRUE(Clock24Hour());
  EXPECT_EQ(info.thousandsSeparator[0], ' ');
  EXPECT_EQ(info.listSeparator[0], ';');
}

TEST_F(CountryTest, Country999) {
  fake.profile.country = host::CountryRecord(999, 437);
  fake.profile.country.currency[4] = 'X';
  CountryInfo info = ReadCountryInfo();
  EXPECT_EQ(CurrencySymbol(), "Q.Z.X");
  EXPECT_EQ(DateSeparator(), "$");
  EXPECT_EQ(TimeSeparator(), "$");
  EXPECT_EQ(info.thousandsSeparator[0], '$');
  EXPECT_EQ(info.decimalSeparator[0], '$');
  EXPECT_EQ(info.listSeparator[0], '$');
  EXPECT_EQ(UpperText(nls, "abc XYZ"), "$$$$$$$");
}

TEST_F(CountryTest, CodePageIsFetchedOnce) {
  fake.profile.codePage = 852;
  EXPECT_EQ(ActiveCodePage(nls), 852);
  fake.profile.codePage = 437;
  EXPECT_EQ(ActiveCodePage(nls), 852);

  nls = NlsState{};
  fake.profile.codePage = 852;
  fake.profile.dosVersion = 0x031D;
  EXPECT_EQ(ActiveCodePage(nls), 437);
}

TEST_F(CountryTest, KeyboardLayout) {
  EXPECT_EQ(KeyboardLayout(), "");
  fake.profile.keyboard = "SF";
  EXPECT_EQ(KeyboardLayout(), "SF");
}

}  // namespace
}  // namespace vorlix
