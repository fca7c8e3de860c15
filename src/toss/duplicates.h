// The duplicate check of the toss (off unless "Duplicate check = Yes"): a
// record of the messages tossed in the last "Duplicate days" days, by the
// origin address and serial of their ^AMSGID, or for a message without one
// by a hash of its area, sender, date and subject. The entries of a packet
// are appended to the record and synced once the packet's own commit is
// durable; a stop between the two loses only those entries (a resend of
// them is filed again), never a message.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlix {

struct TossContext;
struct MessageSummary;
struct IncomingMessage;

// The record in the record directory.
inline constexpr const char* kDuplicateRecordName = "vorlixd.rec";
// At most this many entries are kept, the newest.
inline constexpr size_t kDuplicateEntriesMax = 200000;

struct DuplicateState {
  bool loaded = false;
  std::string path;   // of the record; empty: kept in memory only
  uint32_t today = 0; // days since 1 Jan 1980
  std::unordered_map<uint64_t, uint32_t> seen;  // key -> day it was tossed
  std::vector<uint64_t> packetKeys;             // of the packet being tossed, not yet in the record
  uint32_t packetDuplicates = 0;                // duplicates of the packet being tossed
};

// The key of a message.
uint64_t DuplicateKey(const std::string& areaTag, const std::string& msgid, const IncomingMessage& message);

// Whether the message was tossed before (in the record or earlier in this
// packet); when not, it is noted for the packet.
bool SeenBefore(TossContext& t, uint64_t key);

// The packet is done: its keys go to the record (true when they are on
// disk). `filed`: its messages are filed; otherwise its keys are dropped.
bool FinishPacketDuplicates(TossContext& t, bool filed);

// Days since 1 Jan 1980 of a date.
uint32_t DayNumber(uint16_t year, uint16_t month, uint16_t day);

}  // namespace vorlix
