// Console alphabets and the transliteration of the program's texts.
#include <string>

#include "gtest/gtest.h"
#include "nls/nls.h"
#include "platform/host_tables.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class AlphabetTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override { SetConsoleForm(ConsoleFormOf(nls)); }
  void TearDown() override { SetConsoleForm(nullptr); }
  // A console in `codePage` of `country`, with ALPHABET unset.
  void Console(uint16_t codePage, int16_t country = 1) {
    nls = NlsState{};
    fake.profile.codePage = codePage;
    fake.profile.country = host::CountryRecord(country, codePage);
    fake.env.erase("ALPHABET");
  }
  uint8_t Shown(uint8_t c) { return static_cast<uint8_t>(ConsoleText(nls, std::string(1, static_cast<char>(c)))[0]); }
  testing::FakePlatform fake;
};

TEST_F(AlphabetTest, AlphabetSetting) {
  EXPECT_EQ(AlphabetSetting(), "");
  fake.env["ALPHABET"] = "latin2-\x9F";
  EXPECT_EQ(AlphabetSetting(), "LATIN2-\x9F");
  fake.env["ALPHABET"] = "kamenicky-yes";
  EXPECT_EQ(AlphabetSetting(), "KAMENICKY-");
}

TEST_F(AlphabetTest, CodePageAlphabet) {
  static const struct {
    uint16_t codePage;
    int16_t country;
    const char* currency;  // nullptr: the country's record
    int alphabet;
  } cases[] = {
      {437, 1, nullptr, kAlphabetPc},        {437, 42, nullptr, kAlphabetPc},
      {442, 1, nullptr, kAlphabetKamenicky}, {867, 1, nullptr, kAlphabetKamenicky},
      {895, 42, nullptr, kAlphabetKamenicky}, {852, 1, nullptr, kAlphabetLatin2},
      {850, 42, "K\x9F", kAlphabetPc},        {850, 42, "Kc", kAlphabetKamenicky},
      {850, 42, "K", kAlphabetKamenicky},     {850, 49, "K\x9F", kAlphabetNone},
      {1250, 42, nullptr, kAlphabetAscii},    {866, 7, nullptr, kAlphabetNone},
  };
  for (const auto& c : cases) {
    Console(c.codePage, c.country);
    if (c.currency) {
      std::fill(fake.profile.country.currency, fake.profile.country.currency + 5, 0);
      const std::string currency(c.currency);
      for (size_t i = 0; i < currency.size() && i < sizeof fake.profile.country.currency; ++i) {
        fake.profile.country.currency[i] = static_cast<uint8_t>(currency[i]);
      }
    }
    EXPECT_EQ(CodePageAlphabet(c.codePage), c.alphabet) << c.codePage << " " << c.country;
  }
}

TEST_F(AlphabetTest, AlphabetVariableOverridesTheCodePage) {
  static const struct {
    const char* setting;
    int alphabet;
  } cases[] = {{"lat2", kAlphabetLatin2}, {"Ascii", kAlphabetAscii}, {"PC", kAlphabetPc}, {"kam", kAlphabetKamenicky},
               {"m", kAlphabetKamenicky}, {"X", kAlphabetPc},        {"", kAlphabetPc}};
  for (const auto& c : cases) {
    Console(437);
    fake.env["ALPHABET"] = c.setting;
    EXPECT_EQ(ConsoleAlphabetNow(nls), c.alphabet) << c.setting;
  }
}

TEST_F(AlphabetTest, Latin2ToAscii) {
  Console(437);
  fake.env["ALPHABET"] = "A";
  SetSourceAlphabet(nls, kAlphabetLatin2);
  EXPECT_EQ(nls.consoleAlphabet, kAlphabetAscii);
  EXPECT_EQ(ConsoleText(nls, "P\x9F\xFC\xCF~\x01"), "PcR$~\x01");
  for (int c = 0; c < 0x80; ++c) EXPECT_EQ(Shown(static_cast<uint8_t>(c)), c);
  for (int c = 0x80; c < 0x100; ++c) EXPECT_FALSE(Shown(static_cast<uint8_t>(c)) >= 0x80 && Shown(static_cast<uint8_t>(c)) <= 0xAB) << c;
}

TEST_F(AlphabetTest, SourceAndConsolePairs) {
  static const struct {
    int source;
    const char* console;
    uint8_t from;
    uint8_t to;
  } cases[] = {
      {kAlphabetKamenicky, "L", 0x80, 0xAC}, {kAlphabetKamenicky, "L", 0xBE, 0x17},
      {kAlphabetKamenicky, "L", 0xE0, 0xE0}, {kAlphabetKamenicky, "A", 0x87, 'c'},
      {kAlphabetKamenicky, "A", 0xAC, 0xAC}, {kAlphabetKamenicky, "P", 0x84, 0x84},
      {kAlphabetKamenicky, "P", 0x87, 'c'},  {kAlphabetLatin2, "K", 0xAC, 0x80},
      {kAlphabetLatin2, "K", 0xCF, '$'},     {kAlphabetLatin2, "P", 0x84, 0x84},
      {kAlphabetLatin2, "P", 0x9F, 'c'},     {kAlphabetLatin2, "L", 0x9F, 0x9F},
      {kAlphabetAscii, "A", 0x9F, 0x9F},     {kAlphabetAscii, "K", 0xAC, 0xAC},
      {kAlphabetNone, "P", 0x87, 0x87},      {kAlphabetPc, "A", 0x84, 0x84},
  };
  for (const auto& c : cases) {
    Console(852);
    fake.env["ALPHABET"] = c.console;
    SetSourceAlphabet(nls, c.source);
    EXPECT_EQ(Shown(c.from), c.to) << c.source << "/" << c.console << " byte " << int(c.from);
  }
}

TEST_F(AlphabetTest, KamenickyLettersCarryOverToLatin2) {
  Console(852);
  SetSourceAlphabet(nls, kAlphabetKamenicky);
  for (int k = 0x80; k <= 0xAB; ++k) {
    EXPECT_EQ(host::CodePageToUnicode(852, Shown(static_cast<uint8_t>(k))),
              host::CodePageToUnicode(895, static_cast<uint8_t>(k)))
        << k;
  }
}

TEST_F(AlphabetTest, Country999ShowsDollars) {
  Console(852, 999);
  SetSourceAlphabet(nls, kAlphabetLatin2);
  EXPECT_EQ(ConsoleText(nls, "Ab \x01\x9F!"), "$$ \x01$$");
  EXPECT_EQ(Shown(0x20), 0x20);
  EXPECT_EQ(Shown(0x21), '$');
}

TEST_F(AlphabetTest, SelectSourceAlphabet) {
  static const struct {
    const char* sample;
    int alphabet;
  } cases[] = {{"CS", kAlphabetAscii}, {"cs", kAlphabetAscii}, {"\xAC" "S", kAlphabetLatin2},
               {"\x9F", kAlphabetLatin2}, {"\x80", kAlphabetKamenicky}, {"\x87", kAlphabetKamenicky}};
  for (const auto& c : cases) {
    Console(852);
    SelectSourceAlphabet(nls, c.sample);
    EXPECT_EQ(nls.sourceAlphabet, c.alphabet) << c.sample;
  }
}

TEST_F(AlphabetTest, SampleThatSelectsNothingStillRebuildsTheTable) {
  Console(852);
  SelectSourceAlphabet(nls,
                       "\xAC"
                       "S");
  EXPECT_EQ(Shown(0x9F), 0x9F);
  fake.env["ALPHABET"] = "A";
  SelectSourceAlphabet(nls, "X");
  EXPECT_EQ(nls.sourceAlphabet, kAlphabetLatin2);
  EXPECT_EQ(nls.consoleAlphabet, kAlphabetAscii);
  EXPECT_EQ(Shown(0x9F), 'c');
  SelectSourceAlphabet(nls, "");
  EXPECT_EQ(nls.sourceAlphabet, kAlphabetLatin2);
}

TEST_F(AlphabetTest, SetSourceAlphabetReturnsThePrevious) {
  Console(852);
  EXPECT_EQ(SetSourceAlphabet(nls, kAlphabetLatin2), kAlphabetNone);
  EXPECT_EQ(SetSourceAlphabet(nls, kAlphabetAscii), kAlphabetLatin2);
  EXPECT_EQ(nls.sourceAlphabet, kAlphabetAscii);
}

}  // namespace
}  // namespace vorlix
