// The code page tables against the C library's own converters.
// The POSIX host's own converters are the reference; a Windows build has
// none and leaves these cases to the POSIX build (the tables are the same).
#if __has_include(<iconv.h>)
#define VORLIX_HAVE_ICONV 1
#include <iconv.h>
#include <locale.h>
#include <wctype.h>
#endif

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "platform/host_tables.h"

namespace vorlix::host {
namespace {

#ifdef VORLIX_HAVE_ICONV
// One character through iconv; false when it cannot be converted.
bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = in;
  char buffer[16];
  char* inPtr = input.data();
  size_t inLeft = input.size();
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  if (ok) out->assign(buffer, outPtr);
  return ok;
}

uint32_t Decode(const char* codePage, uint8_t c) {
  std::string out;
  if (!Convert("UTF-32LE", codePage, std::string(1, static_cast<char>(c)), &out) || out.size() != 4) return 0;
  return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 | static_cast<uint8_t>(out[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(out[3])) << 24;
}

// The byte of `codePage` for u, or -1.
int Encode(const char* codePage, uint32_t u) {
  std::string in(4, '\0');
  for (int i = 0; i < 4; ++i) in[i] = static_cast<char>(u >> (8 * i));
  std::string out;
  if (!Convert(codePage, "UTF-32LE", in, &out) || out.size() != 1) return -1;
  return static_cast<uint8_t>(out[0]);
}

class CodePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8_ == static_cast<locale_t>(0)) GTEST_SKIP() << "no C.UTF-8 locale for towupper";
  }
  void TearDown() override {
    if (utf8_ != static_cast<locale_t>(0)) freelocale(utf8_);
  }
  uint32_t Upper(uint32_t u) const { return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(u), utf8_)); }

  locale_t utf8_ = static_cast<locale_t>(0);
};

static const struct {
  uint16_t codePage;
  const char* iconvName;
} kIconvPages[] = {{437, "CP437"}, {850, "CP850"}, {852, "CP852"}, {866, "CP866"}};

TEST_F(CodePagesTest, UnicodeMatchesIconv) {
  for (const auto& page : kIconvPages) {
    for (int c = 0; c < 256; ++c) {
      uint32_t expected = c < 128 ? static_cast<uint32_t>(c) : Decode(page.iconvName, static_cast<uint8_t>(c));
      EXPECT_EQ(CodePageToUnicode(page.codePage, static_cast<uint8_t>(c)), expected)
          << page.codePage << " byte " << c;
    }
  }
}

TEST_F(CodePagesTest, UpperCaseMatchesIconvWhereTheCapitalExists) {
  for (const auto& page : kIconvPages) {
    uint8_t table[128];
    ASSERT_TRUE(UpperCaseTable(page.codePage, table)) << page.codePage;
    for (int c = 128; c < 256; ++c) {
      uint32_t u = Decode(page.iconvName, static_cast<uint8_t>(c));
      uint32_t capital = Upper(u);
      int capitalByte = capital == u ? c : Encode(page.iconvName, capital);
      uint8_t got = table[c - 128];
      if (capitalByte >= 0) {
        EXPECT_EQ(got, capitalByte) << page.codePage << " byte " << c;
      } else {
        // No capital in this code page: DOS gives the plain capital or the letter itself.
        EXPECT_TRUE(got == c || (got >= 'A' && got <= 'Z')) << page.codePage << " byte " << c << " -> " << int(got);
      }
    }
  }
}

TEST_F(CodePagesTest, KamenickyLettersAreLatin2Letters) {
  static const struct {
    uint8_t c;
    uint32_t unicode;
  } cases[] = {{0x80, 0x010C}, {0x87, 0x010D}, {0x96, 0x016F}, {0x9E, 0x0158}, {0xAB, 0x0154},
               {0xAC, 0x00BC}, {0xB0, 0x2591}, {0xE1, 0x00DF}};
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageToUnicode(895, c.c), c.unicode) << int(c.c);
    EXPECT_EQ(CodePageToUnicode(867, c.c), c.unicode) << int(c.c);
  }
  uint8_t table[128];
  ASSERT_TRUE(UpperCaseTable(895, table));
  for (int c = 0x80; c <= 0xAB; ++c) {
    uint32_t u = CodePageToUnicode(895, static_cast<uint8_t>(c));
    EXPECT_EQ(CodePageToUnicode(895, table[c - 128]), Upper(u)) << "byte " << c;
  }
}

#endif  // VORLIX_HAVE_ICONV

TEST(CodePages, UnknownCodePage) {
  uint8_t table[128] = {};
  EXPECT_FALSE(UpperCaseTable(1250, table));
  EXPECT_EQ(CodePageToUnicode(1250, 0x80), 0u);
  EXPECT_EQ(CodePageToUnicode(1250, 'A'), uint32_t{'A'});
  EXPECT_EQ(CodePageToUtf8(1250, "\x80x"), "\xC3\x87x");  // as 437
}

TEST(CodePages, Utf8) {
  static const struct {
    uint16_t codePage;
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {852, "Ji\xFD\xA1 \x9F", "Ji\xC5\x99\xC3\xAD \xC4\x8D"},
      {437, "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {866, "\x8C\xA8\xE0", "\xD0\x9C\xD0\xB8\xD1\x80"},
      {895, "\x80\x87", "\xC4\x8C\xC4\x8D"},
      {850, "\x01\x7F", "\x01\x7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageToUtf8(c.codePage, c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace vorlix::host
