// The capitalisation of personal names.
#include "users/personal_name.h"

#include <string>

#include "gtest/gtest.h"
#include "nls/nls.h"
#include "platform/host_tables.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class CapitalizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConsoleForm(ConsoleFormOf(nls));
    Start(852, 42);
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  // The state after start-up: program texts in code page 852.
  void Start(uint16_t codePage, int16_t country) {
    nls = NlsState{};
    fake.profile.codePage = codePage;
    fake.profile.country = host::CountryRecord(country, codePage);
    SelectSourceAlphabet(nls,
                         "\xAC"
                         "S");
  }
  testing::FakePlatform fake;
  NlsState nls;
};

TEST_F(CapitalizeTest, WordsAndTitles) {
  static const struct {
    const char* name;
    const char* capitalized;
  } cases[] = {
      {"", ""},
      {"JAN NOVAK", "Jan Novak"},
      {"jan novak", "Jan Novak"},
      {"rndr. jan novak", "RNDr. Jan Novak"},
      {"MUDR.JAN NOVAK, PHDR.", "MUDr.jan Novak, PhDr."},
      {"JAN NOVAK-SMITH", "Jan Novak-smith"},
      {"O'NEIL", "O'neil"},
      {"  jan  novak", "  Jan  Novak"},
      {"JUDR. A. NOVAK, JUDR. B. NOVAK", "JUDr. A. Novak, Judr. B. Novak"},
      {"PCOLA", "PCola"},
      {"mvdr pc", "MVDr PC"},
      {"\xAC" "ERN\xB5 \xFC\x9F", "\xAC" "ern\xA0 \xFC\x9F"},  // ČERNÁ Řč -> Černá Řč
  };
  for (const auto& c : cases) EXPECT_EQ(CapitalizeName(nls, c.name), c.capitalized) << c.name;
}

TEST_F(CapitalizeTest, SourceAlphabetIsRestored) {
  EXPECT_EQ(nls.sourceAlphabet, kAlphabetLatin2);
  CapitalizeName(nls, "jan");
  EXPECT_EQ(nls.sourceAlphabet, kAlphabetLatin2);
  EXPECT_EQ(ConsoleText(nls, "\x9F"), "\x9F");
}

TEST_F(CapitalizeTest, AsciiConsoleTransliteratesFirst) {
  fake.env["ALPHABET"] = "A";
  Start(852, 42);
  EXPECT_EQ(CapitalizeName(nls,
                           "\xAC"
                           "ERN\xB5"),
            "Cerna");
}

}  // namespace
}  // namespace vorlix
