// Outgoing message conversion: a Pegasus Mail message file becomes packed
// FidoNet messages appended to the open outbound packet, one per recipient.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nls/nls.h"

namespace vorlix {

struct ScanContext;

// Converts directory + fileName (directory ends in its separator); an empty
// areaTag makes netmail. fileDosDateTime dates a message without a readable
// "Date" header. Requires an open packet (GenerujPacketHeader). Returns how many
// packed messages were written: 0 for a file that cannot be opened (its
// " ??????" line is shown) and for a message that came from this gateway.
int ZpracujZpravu(ScanContext& c, const std::string& directory, const std::string& fileName, const std::string& areaTag,
                  uint32_t fileDosDateTime);

// --- the parts of the conversion

struct RecipientElement {
  std::string text;          // the element, trimmed; empty when there is none
  bool more = false;         // further elements follow
  bool linePending = false;  // a line was read ahead that continues no header
  std::string pendingLine;   // that line (for the header loop)
};
// The k-th (from 1) element of a "To" value. An empty rest is completed by the
// next line when it begins with a space (a continuation); readLine returns
// false at the end of the file.
RecipientElement ExtractRecipient(std::string value, int k, const std::function<bool(std::string*)>& readLine);

// The charset parameter of a "Content-type" value, upper-cased, its quotes
// removed; *present false when the value has none.
std::string CharsetParameter(const NlsState& nls, std::string_view contentType, bool* present);

// An Internet date ("Wed, 21 Dec 1994 16:03:58 +0100") in the FTS-0001 form;
// false (and *text untouched) when the value does not read as one.
bool InternetDateToFido(std::string_view dateValue, std::string* text);
// A DOS packed date-time in the FTS-0001 form.
std::string DosDateTimeToFido(uint32_t dosDateTime);

}  // namespace vorlix
