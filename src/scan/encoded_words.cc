#include "scan/encoded_words.h"

#include <cstdint>

#include "nls/translate.h"
#include "nls/unicode_text.h"

namespace vorlix {

namespace {

constexpr size_t kNone = std::string_view::npos;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string DecodeQ(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_') {
      out += ' ';
    } else if (s[i] == '=' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string DecodeB(std::string_view s) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : s) {
    if (c == '=') break;
    int v = Base64Value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string AsciiUpper(std::string_view s) {
  std::string out;
  for (char c : s) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

std::string CharsetName(std::string_view charsetText) {
  return AsciiUpper(charsetText.substr(0, charsetText.find('*')));  // RFC 2231 language
}

// Control characters of a decoded word would break the header: spaces, and
// NULs go.
void AppendClean(std::string_view text, std::string* out) {
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c == 0) continue;
    *out += c < 32 || c == 127 ? ' ' : ch;
  }
}

// The decoded bytes of UTF-8 words in the loaded code page.
void AppendUtf8(const TranslationState& translation, std::string_view bytes, std::string* out) {
  Utf8Target target;
  target.bytes = CodePageCharacters(LoadedCodePage(translation));
  AppendClean(Utf8ToTarget(translation, bytes, target), out);
}

// The decoded bytes of one word in the loaded code page.
void AppendTranslated(TranslationState& translation, const std::string& charset, std::string_view bytes, std::string* out) {
  bool table = false;
  if (charset != "US-ASCII") {
    NactiMIMEtable(translation, charset);
    table = CurrentCharset(translation) == charset;
  }
  std::string translated(bytes);
  for (char& ch : translated) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 128) ch = table ? static_cast<char>(CharsetToCodePage(translation, c)) : '?';
  }
  AppendClean(translated, out);
}

// An encoded word at text[at] ("=?" already there): its parts and its end.
bool ParseWord(std::string_view text, size_t at, std::string_view* charset, char* encoding,
               std::string_view* encoded, size_t* end) {
  const size_t q1 = text.find('?', at + 2);
  if (q1 == kNone || q1 == at + 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') return false;
  const std::string_view name = text.substr(at + 2, q1 - at - 2);
  for (char c : name) {
    if (IsSpace(c) || c == '=' || c == '(' || c == ')' || c == '"') return false;
  }
  const char e = text[q1 + 1];
  if (e != 'B' && e != 'b' && e != 'Q' && e != 'q') return false;
  const size_t close = text.find("?=", q1 + 3);
  if (close == kNone) return false;
  const std::string_view body = text.substr(q1 + 3, close - q1 - 3);
  for (char c : body) {
    if (IsSpace(c)) return false;
  }
  *charset = name;
  *encoding = static_cast<char>(e & ~0x20);
  *encoded = body;
  *end = close + 2;
  return true;
}

}  // namespace

std::string DecodeEncodedWords(TranslationState& translation, std::string_view text) {
  if (text.find("=?") == kNone) return std::string(text);
  std::string out;
  // The bytes of adjacent UTF-8 words, converted together: some mailers
  // part a character's bytes between two words.
  std::string utf8;
  const auto flush = [&] {
    if (!utf8.empty()) AppendUtf8(translation, utf8, &out);
    utf8.clear();
  };
  size_t from = 0;
  bool afterWord = false;
  for (;;) {
    const size_t at = text.find("=?", from);
    if (at == kNone) {
      flush();
      out.append(text.substr(from));
      return out;
    }
    std::string_view charsetText;
    std::string_view encoded;
    char encoding = 0;
    size_t end = 0;
    if (!ParseWord(text, at, &charsetText, &encoding, &encoded, &end)) {
      flush();
      out.append(text.substr(from, at + 2 - from));
      from = at + 2;
      afterWord = false;
      continue;
    }
    const std::string_view between = text.substr(from, at - from);
    bool blank = true;
    for (char c : between) blank = blank && IsSpace(c);
    const std::string charset = CharsetName(charsetText);
    const std::string bytes = encoding == 'B' ? DecodeB(encoded) : DecodeQ(encoded);
    if (!(afterWord && blank) || charset != "UTF-8") flush();
    if (!(afterWord && blank)) out.append(between);  // white space between two words is no text
    if (charset == "UTF-8") {
      utf8 += bytes;
    } else {
      AppendTranslated(translation, charset, bytes, &out);
    }
    from = end;
    afterWord = true;
  }
}

}  // namespace vorlix
