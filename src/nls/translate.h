// Character translation tables between DOS code pages and MIME charsets,
// loaded from the pm-char and pm-lmtt resource files beside the program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nls/nls.h"
#include "platform/platform.h"

namespace vorlix {

// Charset tables loaded without trouble for a code page, kept so that
// messages alternating between charsets do not read the file each time.
struct KeptCharsetTables {
  uint16_t codePage = 0;
  std::string chosen;                            // the charset asked for
  std::string charset;                           // CurrentCharset it gave
  std::array<uint8_t, 128> charsetToCodePage{};  // for bytes 128..255
  std::array<uint8_t, 128> codePageToCharset{};
};
inline constexpr size_t kKeptCharsetTablesMax = 16;

// A run's tables, fresh as built: identity until loaded.
struct TranslationState {
  std::array<std::string, 128> charReplacement;       // for bytes 128..255
  std::array<uint8_t, 256> charsetToCodePage = IdentityTable();
  std::array<uint8_t, 256> codePageToCharset = IdentityTable();
  std::string currentCharset = "US-ASCII";            // kCharsetNameMax
  uint16_t loadedCodePage = 0;
  // The LoadedCodePage the charset tables were built for: a request for the
  // current charset reuses them only while it has not changed.
  uint16_t mimeCodePage = 0;
  std::vector<KeptCharsetTables> kept;                // at most kKeptCharsetTablesMax
  std::string resourceDirectory;  // where the resource files lie (the program directory, its separator included)
};

// The replacement text of byte c (c >= 128) when writing without MIME.
const std::string& CharReplacement(const TranslationState& t, uint8_t c);
uint8_t CharsetToCodePage(const TranslationState& t, uint8_t c);
uint8_t CodePageToCharset(const TranslationState& t, uint8_t c);
const std::string& CurrentCharset(const TranslationState& t);
uint16_t LoadedCodePage(const TranslationState& t);
// "ISO-8859-1" for 437 and 850, ..., "US-ASCII" for any other code page.
std::string CodePageCharsetName(uint16_t codePage);

// Opens resourceDirectory + name (8) + extension (4), else + ".rsc" when that
// file does not exist. False after the "+++ Open error" line naming the first.
bool OpenRSC(const TranslationState& t, std::unique_ptr<ByteFile>* file, const std::string& name, const std::string& extension);
// What SeekRSCposition returns for a damaged resource file (N below 2, an
// index entry or data outside the file, a negative length, a negative number).
inline constexpr int kRscDamaged = INT32_MIN;
// Positions the file at the data of entry `number` (above N-2: N-2) and
// returns its length, negated when the number was lowered. A failing seek or
// read ends the run (IoErrorStop).
int SeekRSCposition(ByteFile& file, int16_t number);
// Loads CharReplacement from pm-char.<code page> (or pm-char.rsc) unless the
// code page is LoadedCodePage. A missing or damaged file: the open-error line,
// the previous texts stay; LoadedCodePage is the code page either way.
void NactiSNMPtable(TranslationState& t, uint16_t codePage);
// Loads both byte translations for the charset (" ": that of LoadedCodePage)
// from pm-lmtt.<LoadedCodePage>. A missing or damaged file, or a charset the
// file does not list: identity tables and CurrentCharset "US-ASCII". Tables
// once loaded without trouble are kept for the run and not read again, except
// with diagnostics, whose lines tell every step of the load.
void NactiMIMEtable(TranslationState& t, const std::string& charsetName);

// --- the character set a message declares (declared_charset.cc)

// What a FidoNet message says its texts (body, names, subject) are written in.
struct TextCharset {
  enum Kind : uint8_t {
    kUndeclared,    // nothing we can read: the area's code page, as always
    kCodePage,      // a DOS code page
    kMimeCharset,   // already in a MIME charset: written as it is, declared so
    kUtf8,          // Unicode in UTF-8: each character written in the area's set
  } kind = kUndeclared;
  uint16_t codePage = 0;  // kCodePage: the code page; kMimeCharset: one whose tables reach it
  std::string charset;    // kMimeCharset: its MIME name ("ISO-8859-2")
};
// From the ^ACHRS: value ("LATIN-2 2": identifier and level), or, when there
// is none, from the older ^ACODEPAGE: value ("866"). IBMPC is the area's code
// page; an unknown identifier, ASCII among them, is undeclared.
TextCharset DeclaredCharset(std::string_view chrs, std::string_view codepage, uint16_t areaCodePage);

}  // namespace vorlix
