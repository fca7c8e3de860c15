// What vorlix-pkt shows of a packet file: its header, every message with its
// body, and every structural fault with its byte offset; or less of it, or
// the same as one JSON object. Everything goes to the console through the
// platform; no raw control byte is ever written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix::pkt {

// Exit codes of the tool, in rising order of gravity.
enum class DumpResult {
  kSound = 0,    // the whole packet read, no fault
  kDamaged = 1,  // read to its end, with structural faults
  kNotRead = 2,  // the file could not be opened or read (usage errors too)
};

enum class DumpMode {
  kFull,     // header, messages, bodies, faults
  kHeaders,  // the same without the body lines
  kSummary,  // header, messages and bytes per area and netmail, faults
};

struct DumpOptions {
  DumpMode mode = DumpMode::kFull;
  bool json = false;      // one JSON object per packet, on one line
  uint16_t codePage = 0;  // texts read in this code page; 0: each message's own
};

// Shows the packet at `path` (a DOS or host path text). An open or read error
// is reported on standard error and gives kNotRead. blankLineFirst: an empty
// line goes before the report (between the reports of several files).
DumpResult DumpPacket(const std::string& path, const DumpOptions& options, bool blankLineFirst);

// `bytes` with every control byte (below 32, and 127) in caret notation:
// 01h is "^A", 0Dh "^M", 1Bh "^[", 7Fh "^?". Bytes from 128 on stay as they are.
std::string VisibleText(std::string_view bytes);

// "Private Local" for the attribute word; empty when no bit is set.
std::string AttributeNames(uint16_t attribute);

}  // namespace vorlix::pkt
