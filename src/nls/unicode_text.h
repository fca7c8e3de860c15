// Unicode text: UTF-8 decoding, the characters of our code pages and MIME
// charsets, and 7-bit stand-ins, so that a UTF-8 text is written in a byte
// set character by character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nls/translate.h"

namespace vorlix {

// One character of a UTF-8 text, or one bad sequence.
struct Utf8Char {
  uint32_t code = 0;  // the code point; 0 for a bad sequence
  size_t length = 1;  // bytes taken, at least 1
  bool valid = false;
};
// The character at text[at] (at < text.size()). A bad sequence counts as one:
// a byte that begins no character or a stray continuation byte takes itself;
// an overlong form, a surrogate, a value above U+10FFFF or a sequence cut
// short takes its lead byte and the continuation bytes that follow it, up to
// its length. Never reads past the text's end.
Utf8Char DecodeUtf8(std::string_view text, size_t at);
// How many bytes at the end of `text` begin a character that the bytes after
// them may complete (0 to 3): a piece cut from a longer text keeps them for
// the next piece.
size_t Utf8PendingTail(std::string_view text);

// The characters of bytes 128..255 of a byte set; 0 where a byte has none.
using ByteSetCharacters = std::array<uint16_t, 128>;
// Those of a DOS code page (437, 850, 852, 866, 867, 895); all 0 for others.
ByteSetCharacters CodePageCharacters(uint16_t codePage);
// Those of a MIME charset (ISO-8859-1, ISO-8859-2, KOI8, KOI8-R, in any
// letter case); all 0 for others, US-ASCII among them.
ByteSetCharacters CharsetCharacters(std::string_view charset);
// The byte of character u in the set (u below 128: u itself); 0 when the set
// lacks it.
uint8_t ByteOfCharacter(const ByteSetCharacters& set, uint32_t u);
// A 7-bit stand-in for character u ("s" for s with caron, "EUR", "" for a
// character without width); false when there is none.
bool CharacterStandIn(uint32_t u, std::string_view* text);

// Where a UTF-8 text is written.
struct Utf8Target {
  ByteSetCharacters bytes{};     // characters written as their byte there; all 0: ASCII only
  ByteSetCharacters replaced{};  // of the rest, those written as the CharReplacement of their byte here
};
// `utf8` in the target: each character as its byte, else as the replacement
// text of its byte in `replaced` (LoadedCodePage must be that code page),
// else as its stand-in, else "?"; each bad sequence "?". A byte-order mark
// goes.
std::string Utf8ToTarget(const TranslationState& translation, std::string_view utf8, const Utf8Target& target);

// The generated tables (unicode_tables.cc).
namespace unicode_tables {
struct StandIn {
  uint16_t code;
  const char* text;
};
extern const uint16_t kIso8859_1[128];
extern const uint16_t kIso8859_2[128];
extern const uint16_t kKoi8R[128];
extern const StandIn kStandIns[];  // ascending by code
extern const size_t kStandInCount;
}  // namespace unicode_tables

}  // namespace vorlix
