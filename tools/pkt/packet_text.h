// The character sets in which vorlix-pkt shows the texts of a message: the
// code page asked for, else the one its ^ACHRS (or ^ACODEPAGE) kludge names,
// else the country's; and JSON strings of those texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nls/translate.h"
#include "nls/unicode_text.h"

namespace vorlix::pkt {

// How the bytes of one message's texts are read.
struct MessageSet {
  TextCharset declared;      // what the message says, for the record
  uint16_t codePage = 437;   // the DOS code page the texts are shown through
  bool convert = false;      // the texts are in another set: shown converted into codePage
  ByteSetCharacters chars{};  // the characters of bytes 128..255 (codePage, or the MIME charset)
  bool utf8 = false;         // the texts are UTF-8
};

// True for the code pages whose characters are known (437, 850, 852, 866, 867, 895).
bool KnownCodePage(uint16_t codePage);

// The set of a message. `forced`: the code page given on the command line
// (0: none); `body`: its lines, kludges among them; `country`: the active
// code page.
MessageSet SetOfMessage(uint16_t forced, const std::vector<std::string>& body, uint16_t country);

// The bytes to show through set.codePage: unchanged unless the message is
// in another set, whose characters are then written in that code page
// ("?" for those it lacks).
std::string ShownBytes(const MessageSet& set, std::string_view bytes);

// `bytes` read in the message's set as a JSON string, quotes included:
// only printable ASCII, everything else escaped (\n, \", \\, \u00XX,
// \uXXXX; a byte without a character is U+FFFD).
std::string JsonString(const MessageSet& set, std::string_view bytes);
// A text of plain ASCII (paths, fault texts) as a JSON string; a byte from
// 128 on is read as code page 437.
std::string JsonText(std::string_view text);

}  // namespace vorlix::pkt
