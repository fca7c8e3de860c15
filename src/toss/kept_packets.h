// Kept packets are tossed once: with "Keep processed packets" a tossed packet
// stays in the inbound directory under its name, as callers expect, and a
// small list (name, size and hash of each) keeps later runs from tossing it
// again. An entry goes when its packet is no longer there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vorlix {

struct TossContext;

inline constexpr const char* kKeptRecordName = "vorlixk.rec";

// True when the packet `name` of `size` bytes in `directory` is on the list
// with the same bytes.
bool KeptPacketTossed(TossContext& t, const std::string& directory, const std::string& name, uint64_t size);
// Puts the packet on the list (replacing an entry of its name) and writes
// the list durably; kDosOk or the error.
int RememberKeptPacket(TossContext& t, const std::string& name, uint64_t size, uint64_t hash);
// Drops the entries of packets that are not among `found` any more.
void PruneKeptPackets(TossContext& t, const std::vector<FoundFile>& found);

}  // namespace vorlix
