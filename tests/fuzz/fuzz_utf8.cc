// The UTF-8 decoder and its writing into a byte set: every input is read to
// its end in steps of one to four bytes, a valid character is its own
// shortest encoding, the text written for an ASCII target is 7-bit, and a
// text cut anywhere with its pending tail carried reads as the whole does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nls/unicode_text.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

std::string Encode(uint32_t u) {
  std::string out;
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's own bytes, in a buffer of exactly its size: a read past the
  // end is an address error.
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t i = 0; i < text.size();) {
    const vorlix::Utf8Char ch = vorlix::DecodeUtf8(text, i);
    if (ch.length < 1 || ch.length > 4 || i + ch.length > text.size()) Broken("step out of range");
    if (ch.valid && Encode(ch.code) != text.substr(i, ch.length)) Broken("not its shortest form");
    if (ch.valid && ((ch.code >= 0xD800 && ch.code <= 0xDFFF) || ch.code > 0x10FFFF)) {
      Broken("no character taken for one");
    }
    i += ch.length;
  }
  const vorlix::TranslationState translation;
  vorlix::Utf8Target ascii;
  const std::string whole = vorlix::Utf8ToTarget(translation, text, ascii);
  for (char c : whole) {
    if (static_cast<uint8_t>(c) >= 0x80) Broken("8-bit byte for an ASCII target");
  }
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const std::string first = text.substr(0, cut);
  const size_t tail = vorlix::Utf8PendingTail(first);
  if (tail > 3 || tail > first.size()) Broken("tail out of range");
  const std::string pieces = vorlix::Utf8ToTarget(translation, first.substr(0, cut - tail), ascii) +
                             vorlix::Utf8ToTarget(translation, first.substr(cut - tail) + text.substr(cut), ascii);
  if (pieces != whole) Broken("a carried tail reads otherwise");
  return 0;
}
