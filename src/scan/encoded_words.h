// RFC 2047 encoded words ("=?ISO-8859-2?Q?Nov=E1k?=") in the From, To and
// Subject headers of outgoing messages: a FidoNet reader gets the text in
// its area's code page, never the encoded form.
#pragma once

#include <string>
#include <string_view>

#include "nls/translate.h"

namespace vorlix {

// `text` with each encoded word (B or Q) decoded. 8-bit characters of a
// charset with a table for LoadedCodePage are translated into it (this loads
// that charset's tables); UTF-8 characters become their byte in that code
// page, else a 7-bit stand-in, else "?"; those of any other charset become
// "?". White space between two encoded words goes; control characters become
// spaces and NULs go. Anything that is not a well-formed encoded word stays
// as it is.
std::string DecodeEncodedWords(TranslationState& translation, std::string_view text);

}  // namespace vorlix
