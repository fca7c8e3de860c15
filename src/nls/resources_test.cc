// The resource files that the build writes beside the gateway, loaded the way
// the gateway loads them and checked against the host's iconv(3).
// The POSIX host's own converters are the reference; a Windows build has
// none and leaves these cases to the POSIX build (the tables are the same).
#if __has_include(<iconv.h>)
#define VORLIX_HAVE_ICONV 1
#include <iconv.h>
#endif

#include <string>
#include <vector>

#include "base/run_state.h"
#include "gtest/gtest.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

struct Shipped {
  uint16_t codePage;
  const char* extension;
  const char* iconvCodePage;  // nullptr: iconv does not know it
  std::vector<const char*> charsets;
};

const std::vector<Shipped>& ShippedFiles() {
  static const std::vector<Shipped> files = {
      {437, ".437", "CP437", {"ISO-8859-1", "WINDOWS-1252"}},
      {850, ".850", "CP850", {"ISO-8859-1", "WINDOWS-1252"}},
      {852, ".852", "CP852", {"ISO-8859-2", "WINDOWS-1250"}},
      {866, ".866", "CP866", {"KOI8", "KOI8-R", "WINDOWS-1251", "ISO-8859-5"}},
      {895, ".895", nullptr, {"ISO-8859-2", "WINDOWS-1250"}},
      {867, ".867", nullptr, {"ISO-8859-2", "WINDOWS-1250"}},
      // Any other code page falls back to the files of 437.
      {1, ".rsc", "CP437", {"ISO-8859-1", "WINDOWS-1252"}},
  };
  return files;
}

#ifdef VORLIX_HAVE_ICONV
// Byte b of `from` in `to`: true with *out set when both have the character.
bool IconvByte(const char* from, const char* to, uint8_t b, uint8_t* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char in[1] = {static_cast<char>(b)};
  char result[8];
  char* inPtr = in;
  char* outPtr = result;
  size_t inLeft = 1, outLeft = sizeof result;
  size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || done > 0 || outPtr - result != 1) return false;  // lacking or approximated
  *out = static_cast<uint8_t>(result[0]);
  return true;
}
#endif

class ShippedResourcesTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    fake.CopyFromDisk(VORLIX_BINARY_DIR, "pm-*");
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  // Loads the pm-char table of one shipped file.
  void LoadCodePage(const Shipped& file) {
    translation = TranslationState{};
    translation.resourceDirectory = std::string(VORLIX_BINARY_DIR) + "/";
    NactiSNMPtable(translation, file.codePage);
  }
  testing::FakePlatform fake;
  TranslationState translation;
};

TEST_F(ShippedResourcesTest, EveryReplacementIsShortVisibleAscii) {
  for (const Shipped& file : ShippedFiles()) {
    LoadCodePage(file);
    ASSERT_EQ(fake.console, "") << "pm-char" << file.extension << " missing or damaged in " << VORLIX_BINARY_DIR;
    for (int c = 128; c < 256; ++c) {
      const std::string& text = CharReplacement(translation, static_cast<uint8_t>(c));
      EXPECT_GE(text.size(), 1u) << file.extension << " " << c;
      EXPECT_LE(text.size(), 10u) << file.extension << " " << c;
      for (char ch : text) {
        EXPECT_TRUE(ch > 32 && ch < 127) << file.extension << " " << c << " [" << text << "]";
      }
    }
  }
}

#ifdef VORLIX_HAVE_ICONV
TEST_F(ShippedResourcesTest, CharsetTablesAgreeWithIconv) {
  for (const Shipped& file : ShippedFiles()) {
    for (const char* charset : file.charsets) {
      LoadCodePage(file);
      NactiMIMEtable(translation, charset);
      ASSERT_EQ(fake.console, "") << "pm-lmtt" << file.extension;
      EXPECT_EQ(CurrentCharset(translation), charset) << "pm-lmtt" << file.extension;
      std::string iconvCharset = std::string(charset) == "KOI8" ? "KOI8-R" : charset;
      for (int c = 128; c < 256; ++c) {
        auto b = static_cast<uint8_t>(c);
        uint8_t mapped = CharsetToCodePage(translation, b);
        uint8_t expected = 0;
        if (file.iconvCodePage != nullptr && IconvByte(iconvCharset.c_str(), file.iconvCodePage, b, &expected)) {
          EXPECT_EQ(int{mapped}, int{expected}) << file.extension << " " << charset << " byte " << c;
          EXPECT_EQ(int{CodePageToCharset(translation, mapped)}, c) << file.extension << " " << charset << " back from " << int{mapped};
        } else if (file.iconvCodePage != nullptr) {
          // A character the code page lacks gets a 7-bit stand-in.
          EXPECT_LT(mapped, 128) << file.extension << " " << charset << " byte " << c;
        }
      }
    }
  }
}
#endif

TEST_F(ShippedResourcesTest, KamenickyTablesKeepCzechLetters) {
  // Latin 2 letters and their Kamenicky codes, in ISO-8859-2.
  static const struct {
    uint8_t iso, kamenicky;
  } cases[] = {{0xC8, 0x80}, {0xE8, 0x87}, {0xA9, 0x9B}, {0xB9, 0xA8}, {0xD8, 0x9E},
               {0xF8, 0xA9}, {0xAE, 0x92}, {0xBE, 0x91}, {0xD9, 0xA6}, {0xF9, 0x96}};
  for (const Shipped& file : ShippedFiles()) {
    if (file.codePage != 895 && file.codePage != 867) continue;
    LoadCodePage(file);
    NactiMIMEtable(translation, "ISO-8859-2");
    for (const auto& c : cases) {
      EXPECT_EQ(int{CharsetToCodePage(translation, c.iso)}, int{c.kamenicky}) << file.extension << " " << int{c.iso};
      EXPECT_EQ(int{CodePageToCharset(translation, c.kamenicky)}, int{c.iso}) << file.extension << " " << int{c.iso};
    }
  }
}

}  // namespace
}  // namespace vorlix
