// UTF-8 text written in the byte sets of FidoNet areas and Pegasus Mail.
#include "nls/unicode_text.h"

#include <algorithm>

#include "nls/translate.h"
#include "platform/host_tables.h"

namespace vorlix {

namespace {

constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kByteOrderMark = 0xFEFF;

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Continuation bytes a lead byte asks for; -1 for a byte that begins nothing.
int ContinuationCount(uint8_t b) {
  if (b < 0x80) return 0;
  if (b < 0xC0) return -1;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  return -1;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

ByteSetCharacters FromTable(const uint16_t* table) {
  ByteSetCharacters set{};
  std::copy(table, table + 128, set.begin());
  return set;
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view text, size_t at) {
  Utf8Char ch;
  const auto lead = static_cast<uint8_t>(text[at]);
  const int more = ContinuationCount(lead);
  if (more == 0) {
    ch.code = lead;
    ch.valid = true;
    return ch;
  }
  if (more < 0) return ch;
  static constexpr uint32_t kLeadBits[] = {0, 0x1F, 0x0F, 0x07};
  static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  uint32_t code = lead & kLeadBits[more];
  int taken = 0;
  while (taken < more && at + 1 + taken < text.size() &&
         IsContinuation(static_cast<uint8_t>(text[at + 1 + taken]))) {
    code = code << 6 | (static_cast<uint8_t>(text[at + 1 + taken]) & 0x3Fu);
    ++taken;
  }
  ch.length = 1 + static_cast<size_t>(taken);
  if (taken < more) return ch;  // cut short
  if (code < kSmallest[more] || (code >= 0xD800 && code <= 0xDFFF) || code > kLastCodePoint) return ch;
  ch.code = code;
  ch.valid = true;
  return ch;
}

size_t Utf8PendingTail(std::string_view text) {
  for (size_t k = 1; k <= 3 && k <= text.size(); ++k) {
    const auto b = static_cast<uint8_t>(text[text.size() - k]);
    if (IsContinuation(b)) continue;
    const int more = ContinuationCount(b);
    return more > 0 && static_cast<size_t>(more) >= k ? k : 0;
  }
  return 0;
}

ByteSetCharacters CodePageCharacters(uint16_t codePage) {
  ByteSetCharacters set{};
  for (int c = 128; c < 256; ++c) {
    set[c - 128] = static_cast<uint16_t>(host::CodePageToUnicode(codePage, static_cast<uint8_t>(c)));
  }
  return set;
}

ByteSetCharacters CharsetCharacters(std::string_view charset) {
  const std::string name = AsciiUpper(charset);
  if (name == "ISO-8859-1") return FromTable(unicode_tables::kIso8859_1);
  if (name == "ISO-8859-2") return FromTable(unicode_tables::kIso8859_2);
  if (name == "KOI8" || name == "KOI8-R") return FromTable(unicode_tables::kKoi8R);
  return ByteSetCharacters{};
}

uint8_t ByteOfCharacter(const ByteSetCharacters& set, uint32_t u) {
  if (u < 128) return static_cast<uint8_t>(u);
  for (size_t i = 0; i < set.size(); ++i) {
    if (set[i] == u) return static_cast<uint8_t>(128 + i);
  }
  return 0;
}

bool CharacterStandIn(uint32_t u, std::string_view* text) {
  using unicode_tables::kStandIns;
  const auto* end = kStandIns + unicode_tables::kStandInCount;
  const auto* found = std::lower_bound(kStandIns, end, u, [](const unicode_tables::StandIn& s, uint32_t code) {
    return s.code < code;
  });
  if (found == end || found->code != u) return false;
  *text = found->text;
  return true;
}

std::string Utf8ToTarget(const TranslationState& translation, std::string_view utf8, const Utf8Target& target) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char ch = DecodeUtf8(utf8, i);
    i += ch.length;
    if (!ch.valid) {
      out += '?';
      continue;
    }
    if (ch.code < 128) {
      out += static_cast<char>(ch.code);
      continue;
    }
    if (ch.code == kByteOrderMark) continue;
    if (uint8_t b = ByteOfCharacter(target.bytes, ch.code); b != 0) {
      out += static_cast<char>(b);
    } else if (uint8_t r = ByteOfCharacter(target.replaced, ch.code); r != 0) {
      out += CharReplacement(translation, r);
    } else if (std::string_view standIn; CharacterStandIn(ch.code, &standIn)) {
      out += standIn;
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace vorlix
