// UTF-8 decoding and the writing of UTF-8 text in our byte sets.
#include "nls/unicode_text.h"

// The POSIX host's own converters are the reference; a Windows build has
// none and leaves these cases to the POSIX build (the tables are the same).
#if __has_include(<iconv.h>)
#define VORLIX_HAVE_ICONV 1
#include <iconv.h>
#endif

#include <string>

#include "base/run_state.h"
#include "gtest/gtest.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

TEST(DecodeUtf8, ValidAndBadSequences) {
  static const struct {
    const char* what;
    std::string bytes;
    bool valid;
    uint32_t code;
    size_t length;
  } cases[] = {
      {"ASCII", "A", true, 'A', 1},
      {"two bytes", "\xC5\xA1", true, 0x161, 2},
      {"smallest of two", "\xC2\x80", true, 0x80, 2},
      {"three bytes", "\xE2\x82\xAC", true, 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4},
      {"last code point", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
      {"stray continuation", "\xA1xy", false, 0, 1},
      {"byte that begins nothing", "\xFFxy", false, 0, 1},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false, 0, 1},
      {"overlong two", "\xC0\xAF", false, 0, 2},
      {"overlong three", "\xE0\x80\xAF", false, 0, 3},
      {"overlong four", "\xF0\x82\x82\xAC", false, 0, 4},
      {"surrogate", "\xED\xA0\x80", false, 0, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, 4},
      {"cut short by ASCII", "\xE2\x82" "A", false, 0, 2},
      {"cut short by a lead", "\xC5\xC5\xA1", false, 0, 1},
      {"cut short by the end", "\xF0\x9F\x98", false, 0, 3},
      {"lead alone at the end", "\xE2", false, 0, 1},
  };
  for (const auto& c : cases) {
    // Read from a copy that ends where the case does, so a read past it shows.
    const std::string bytes = c.bytes;
    Utf8Char ch = DecodeUtf8(bytes, 0);
    EXPECT_EQ(ch.valid, c.valid) << c.what;
    EXPECT_EQ(ch.length, c.length) << c.what;
    if (c.valid) {
      EXPECT_EQ(ch.code, c.code) << c.what;
    }
  }
}

TEST(Utf8PendingTail, KeepsOnlyAnUnfinishedCharacter) {
  static const struct {
    std::string text;
    size_t tail;
  } cases[] = {
      {"", 0},           {"abc", 0},           {"ab\xC5", 1},       {"ab\xE2\x82", 2},
      {"\xF0\x9F\x98", 3}, {"a\xC5\xA1", 0},   {"\xE2\x82\xAC", 0}, {"a\x82\x82\x82", 0},
      {"a\xF0\x9F\x98\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8PendingTail(c.text), c.tail) << c.text;
}

class Utf8TargetTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    translation.resourceDirectory = std::string(VORLIX_BINARY_DIR) + "/";
    fake.CopyFromDisk(VORLIX_BINARY_DIR, "pm-*");
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  testing::FakePlatform fake;
  TranslationState translation;
};

// "Příliš žluťoučký kůň" with "€", a dash and a Polish l.
const std::string kCzech = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
const std::string kExtras = " \xE2\x82\xAC \xE2\x80\x94 \xC5\x82";

TEST_F(Utf8TargetTest, CharactersTakeTheirBytesElseReplacementsElseStandIns) {
  NactiSNMPtable(translation, 852);
  ASSERT_EQ(fake.console, "");
  Utf8Target cp852;
  cp852.bytes = CodePageCharacters(852);
  // Code page 852 has every Czech letter and the Polish l; the euro sign and
  // the dash get stand-ins.
  EXPECT_EQ(Utf8ToTarget(translation, kCzech + kExtras, cp852),
            "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5 EUR - \x88");

  Utf8Target latin2;
  latin2.bytes = CharsetCharacters("iso-8859-2");
  latin2.replaced = CodePageCharacters(852);
  EXPECT_EQ(Utf8ToTarget(translation, kCzech + kExtras + " \xE2\x94\x80", latin2),
            "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 EUR - \xB3 -");

  // Without bytes of its own (a header line): the code page's replacement
  // texts, then stand-ins.
  Utf8Target transliterated;
  transliterated.replaced = CodePageCharacters(852);
  EXPECT_EQ(Utf8ToTarget(translation, kCzech + kExtras, transliterated), "Prilis zlutoucky kun EUR - l");

  Utf8Target cyrillic;
  cyrillic.bytes = CodePageCharacters(866);
  EXPECT_EQ(Utf8ToTarget(translation, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xC5\xA1", cyrillic),
            "\x8F\xE0\xA8\xA2\xA5\xE2 s");
}

TEST_F(Utf8TargetTest, EachBadSequenceIsOneQuestionMark) {
  Utf8Target ascii;
  static const struct {
    std::string utf8;
    const char* text;
  } cases[] = {
      {"a\xC0\xAF" "b", "a?b"},        {"a\xED\xA0\x80" "b", "a?b"},  {"a\xF4\x90\x80\x80" "b", "a?b"},
      {"a\xE2\x82" "b", "a?b"},        {"a\x80\x80" "b", "a??b"},      {"a\xFE\xFF" "b", "a??b"},
      {"\xEF\xBB\xBF" "bom", "bom"},   {"end\xF0\x9F", "end?"},        {"\xF0\x9F\x98\x80", "?"},
      {"\xC2\x85", "?"},  // a C1 control is no character of any of our sets
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToTarget(translation, c.utf8, ascii), c.text) << c.utf8;
}

// A text cut anywhere, its pending tail carried to the second piece, reads
// as the whole text does: the toss's margin cuts and the scan's soft line
// breaks rely on it.
TEST(Utf8PendingTail, CarriedTailReadsAsTheWholeText) {
  const TranslationState translation;
  Utf8Target ascii;
  ascii.bytes = CodePageCharacters(852);
  for (const std::string& whole : {kCzech + kExtras, std::string("\xF0\x9F\x98\x80\xE2\x82\xAC" "a\xC5"),
                                  std::string("\xC0\xAF\x80\xE2\x82\xF4\x90\x80\x80\xED\xA0\x80\xFF" "b")}) {
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      const std::string first = whole.substr(0, cut);
      const size_t tail = Utf8PendingTail(first);
      const std::string pieces = Utf8ToTarget(translation, first.substr(0, cut - tail), ascii) +
                                 Utf8ToTarget(translation, first.substr(cut - tail) + whole.substr(cut), ascii);
      EXPECT_EQ(pieces, Utf8ToTarget(translation, whole, ascii)) << whole << " cut at " << cut;
    }
  }
}

#ifdef VORLIX_HAVE_ICONV
// The charset tables agree with the host's iconv(3), byte by byte.
TEST(CharsetCharacters, AgreeWithIconv) {
  for (const char* charset : {"ISO-8859-1", "ISO-8859-2", "KOI8-R"}) {
    const ByteSetCharacters set = CharsetCharacters(charset);
    iconv_t cd = iconv_open("UTF-32LE", charset);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    for (int b = 0xA0; b < 256; ++b) {
      char in[1] = {static_cast<char>(b)};
      unsigned char out[4] = {};
      char* inPtr = in;
      char* outPtr = reinterpret_cast<char*>(out);
      size_t inLeft = 1, outLeft = sizeof out;
      ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << charset << " " << b;
      const uint32_t u = out[0] | out[1] << 8 | out[2] << 16;
      EXPECT_EQ(set[b - 128], u) << charset << " byte " << b;
      EXPECT_EQ(int{ByteOfCharacter(set, u)}, b) << charset << " byte " << b;
    }
    iconv_close(cd);
  }
  EXPECT_EQ(CharsetCharacters("KOI8"), CharsetCharacters("KOI8-R"));
  EXPECT_EQ(CharsetCharacters("US-ASCII"), ByteSetCharacters{});
}
#endif

TEST(CharacterStandIn, SevenBitTextsOrNone) {
  static const struct {
    uint32_t code;
    const char* text;  // nullptr: none
  } cases[] = {
      {0x0161, "s"}, {0x0142, "l"}, {0x0150, "O"}, {0x00DF, "ss"}, {0x20AC, "EUR"}, {0x2019, "'"},
      {0x201E, "\""}, {0x2026, "..."}, {0x0416, "Zh"}, {0x00A0, " "}, {0xFEFF, ""}, {0x2500, "-"},
      {0x4E2D, nullptr}, {0x1F600, nullptr}, {0x0085, nullptr},
  };
  for (const auto& c : cases) {
    std::string_view text;
    const bool found = CharacterStandIn(c.code, &text);
    EXPECT_EQ(found, c.text != nullptr) << std::hex << c.code;
    if (found && c.text != nullptr) {
      EXPECT_EQ(text, c.text) << std::hex << c.code;
    }
  }
  // Every stand-in is 7-bit and printable, and the table is in order.
  for (size_t i = 0; i < unicode_tables::kStandInCount; ++i) {
    for (const char* p = unicode_tables::kStandIns[i].text; *p != '\0'; ++p) {
      EXPECT_TRUE(*p >= 32 && *p < 127) << std::hex << unicode_tables::kStandIns[i].code;
    }
    if (i > 0) {
      EXPECT_LT(unicode_tables::kStandIns[i - 1].code, unicode_tables::kStandIns[i].code);
    }
  }
}

}  // namespace
}  // namespace vorlix
