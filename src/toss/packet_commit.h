// The commit of one tossed packet: its message files (synced under their
// temporary names), the names they are to take and what becomes of the
// packet, in one commit record. Once the record is durable the packet is
// tossed: the names are given and the packet deleted (or set aside, or kept),
// by this run or, when it is killed or loses its power, by the next one,
// which finishes the record before it tosses anything. Without the record
// the packet stays and is tossed again whole, its temporary files removed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/dos_error.h"
#include "toss/durable_files.h"

namespace vorlix {

struct TossContext;

// The toss's record in the record directory.
inline constexpr const char* kTossRecordName = "vorlixt.rec";

enum class PacketFate : char {
  kStays = 'N',     // left where it is (a refused packet, a packet kept by the configuration)
  kDelete = 'D',    // deleted
  kSetAside = 'B',  // renamed to NAME.bad, NAME.b01 ..
  kKeep = 'K',      // kept under its name and put on the list of kept packets tossed
};

struct PacketDisposal {
  std::string directory;  // the inbound directory
  std::string name;       // the packet's name in it; empty: no packet
  PacketFate fate = PacketFate::kStays;
  uint64_t size = 0;  // of the packet as tossed: only that packet is deleted or set aside
  uint64_t hash = 0;
};

// The record's path; empty when no records are kept (tests of the filing alone).
std::string TossRecordPath(const TossContext& t);

// Writes the record of `batch` and `disposal`; kDosOk or the error.
int WriteTossRecord(TossContext& t, const std::deque<PendingMessage>& batch, const PacketDisposal& disposal);

// Sets the packet aside as NAME.bad or NAME.b01 .. NAME.b99; kDosOk and its
// new name, or the rename error.
DosError SetPacketAside(const std::string& directory, const std::string& name, std::string* badName);

// Takes the disposal step; `verify`: only a packet of the recorded size and
// hash is touched (a record finished by a later run).
DisposalResult DisposeOfPacket(TossContext& t, const PacketDisposal& disposal, bool verify);

// Start of a run: a toss record that a killed run left is finished (names
// given, packet disposed of) and removed. False when it cannot be finished:
// the toss is then not run, and no leftover may be removed.
bool RollForwardToss(TossContext& t);

}  // namespace vorlix
