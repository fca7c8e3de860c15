// The character sets that FidoNet messages name in their ^ACHRS: and
// ^ACODEPAGE: kludges, and which of our tables read them.
#include <string>
#include <string_view>

#include "nls/translate.h"

namespace vorlix {

namespace {

struct CharsetIdentifier {
  const char* name;     // as FidoNet writes it, upper case
  uint16_t codePage;    // 0: the area's code page
  const char* charset;  // the MIME charset the text is in; nullptr: a DOS code page
};
constexpr char kUtf8Name[] = "UTF-8";

// For a MIME charset, the code page is one whose pm-lmtt file holds its
// table, for when the area's own code page has none.
constexpr CharsetIdentifier kIdentifiers[] = {
    {"CP437", 437, nullptr},
    {"CP850", 850, nullptr},
    {"CP852", 852, nullptr},
    {"CP866", 866, nullptr},
    {"CP867", 867, nullptr},
    {"CP895", 895, nullptr},
    {"IBMPC", 0, nullptr},
    {"LATIN-1", 850, "ISO-8859-1"},
    {"ISO-8859-1", 850, "ISO-8859-1"},
    {"CP1252", 850, "WINDOWS-1252"},
    {"LATIN-2", 852, "ISO-8859-2"},
    {"ISO-8859-2", 852, "ISO-8859-2"},
    {"CP1250", 852, "WINDOWS-1250"},
    {"ISO-8859-5", 866, "ISO-8859-5"},
    {"KOI8-R", 866, "KOI8-R"},
    {"CP1251", 866, "WINDOWS-1251"},
    {kUtf8Name, 0, nullptr},
};

std::string FirstWordUpper(std::string_view value) {
  size_t start = value.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  value.remove_prefix(start);
  std::string word(value.substr(0, value.find(' ')));
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

TextCharset Identified(const std::string& name, uint16_t areaCodePage) {
  TextCharset t;
  for (const CharsetIdentifier& id : kIdentifiers) {
    if (name != id.name) continue;
    t.kind = std::string_view(id.name) == kUtf8Name ? TextCharset::kUtf8
             : id.charset == nullptr ? TextCharset::kCodePage
                                     : TextCharset::kMimeCharset;
    t.codePage = id.codePage == 0 ? areaCodePage : id.codePage;
    if (id.charset != nullptr) t.charset = id.charset;
    return t;
  }
  return t;  // unknown (ASCII among them): read as undeclared
}

}  // namespace

TextCharset DeclaredCharset(std::string_view chrs, std::string_view codepage, uint16_t areaCodePage) {
  // ^ACHRS: decides when it is there, even naming a set we cannot read.
  const std::string chrsName = FirstWordUpper(chrs);
  if (!chrsName.empty()) return Identified(chrsName, areaCodePage);
  // ^ACODEPAGE: gives the number alone ("866") or the FidoNet name.
  std::string name = FirstWordUpper(codepage);
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) name = "CP" + name;
  return Identified(name, areaCodePage);
}

}  // namespace vorlix
