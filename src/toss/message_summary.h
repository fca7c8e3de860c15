// What the first pass over a tossed message's body gathers for its header,
// and the state the body conversion and the mail file writer share while the
// message file is written.
#pragma once

#include <cstdint>
#include <string>

#include "areas/areas.h"
#include "nls/translate.h"
#include "nls/unicode_text.h"

namespace vorlix {

struct MessageSummary {
  std::string areaTag;          // kAreaTagMax; empty for netmail
  std::string tearText;         // kKludgeValueMax: last tear line, else first ^AVIA:/^APID:
  uint32_t tearLineNumber = 0;  // body line of the last tear line (from 1), 0: none
  bool hasOrigin = false;       // a " * Origin:" line was seen
  std::string originLine;       // kKludgeValueMax, without its address part
  std::string msgid;            // kKludgeValueMax each
  std::string reply;
  std::string topt;  // kept, not used further
  std::string fmpt;
  std::string path;
  std::string tzutc;     // the ^ATZUTC: value: the zone of the message's date
  std::string chrs;      // the ^ACHRS: value: the character set of its texts
  std::string codepage;  // the older ^ACODEPAGE: value, when there is no ^ACHRS:
  bool headerMode = false;  // header lines are transliterated, never quoted-printable
  AreaEntry* currentArea = nullptr;  // steers the line encoding of this message
  AreaEntry netmailArea;             // the current area of a netmail message
  TextCharset textCharset;           // what the texts are in, by chrs/codepage over the area's code page
  Utf8Target utf8Quoted;             // kUtf8: where a quoted-printable body line is written
  Utf8Target utf8Plain;              // kUtf8: where a header line, or a body line without MIME, is written
  std::string utf8Pending;           // the start of a character cut at the right margin
  bool uuSection = false;
  bool uuEnd = false;
};

}  // namespace vorlix
