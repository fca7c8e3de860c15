#include <gtest/gtest.h>

#include <string>

#include "nls/translate.h"

namespace vorlix {
namespace {

TEST(DeclaredCharset, IdentifiersLevelsAndFallbacks) {
  using K = TextCharset::Kind;
  static const struct {
    const char* chrs;
    const char* codepage;
    K kind;
    uint16_t codePage;
    const char* charset;
  } cases[] = {
      {"CP866 2", "", K::kCodePage, 866, ""},
      {"  cp895 2", "", K::kCodePage, 895, ""},
      {"IBMPC 2", "", K::kCodePage, 852, ""},  // the area's
      {"LATIN-1 2", "", K::kMimeCharset, 850, "ISO-8859-1"},
      {"LATIN-2 2", "437", K::kMimeCharset, 852, "ISO-8859-2"},
      {"ISO-8859-5", "", K::kMimeCharset, 866, "ISO-8859-5"},
      {"KOI8-R 2", "", K::kMimeCharset, 866, "KOI8-R"},
      {"CP1250 2", "", K::kMimeCharset, 852, "WINDOWS-1250"},
      {"UTF-8 4", "", K::kUtf8, 852, ""},  // written in the area's set
      {"", "866", K::kCodePage, 866, ""},
      {"", "CP437", K::kCodePage, 437, ""},
      {"", "", K::kUndeclared, 0, ""},
      {"ASCII 1", "", K::kUndeclared, 0, ""},
      {"LATIN-5 2", "852", K::kUndeclared, 0, ""},  // Turkish: no table of ours; CHRS still decides
      {"LATIN-22", "", K::kUndeclared, 0, ""},
      {"", "1250", K::kMimeCharset, 852, "WINDOWS-1250"},
      {"", "1125", K::kUndeclared, 0, ""},
  };
  for (const auto& c : cases) {
    TextCharset t = DeclaredCharset(c.chrs, c.codepage, 852);
    EXPECT_EQ(t.kind, c.kind) << c.chrs << "|" << c.codepage;
    if (t.kind == K::kUndeclared) continue;
    EXPECT_EQ(t.codePage, c.codePage) << c.chrs << "|" << c.codepage;
    EXPECT_EQ(t.charset, c.charset) << c.chrs << "|" << c.codepage;
  }
}

}  // namespace
}  // namespace vorlix
