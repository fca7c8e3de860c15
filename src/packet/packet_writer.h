// The outbound packet of a run: created under a temporary name, given its
// header, appended to message by message, and given its final "*.pkt" name
// only when it is complete, so a mailer never sees half a packet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/config.h"
#include "durable/staged_files.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "platform/platform.h"

namespace vorlix {

struct OutboundPacket {
  std::unique_ptr<ByteFile> file;  // open from GenerujPacketHeader to ClosePacket
  std::string directory;           // the outbound directory
  std::string temporaryPath;       // where the packet is written (".vorlix-HHHHHHHH.tmp")
  std::string finalPath;           // the "*.pkt" name it got; empty until then
  uint32_t dateTimeValue = 0;      // the packed date-time of its creation
  bool recorded = false;           // its commit record is durable: a stop leaves it to the next run
  PacketHeader header;
  PacketBuffer buffer;             // the bodies on their way into the file
  OutboundPacket() = default;
  OutboundPacket(const OutboundPacket&) = delete;
  OutboundPacket& operator=(const OutboundPacket&) = delete;
  // A packet still open is closed without being named.
  ~OutboundPacket();
};

// Closes an open packet file without naming it and clears the record.
void DropPacket(OutboundPacket& p);
// Removes unnamed packets that a killed run left in the outbound directory
// (only names of our own temporary pattern; once a run).
void RemoveLeftoverPackets(const GatewayConfig& config, DurableState& durable);
// Creates the packet file in the outbound directory and writes its header,
// addressed to `destination`. False when the file cannot be created (only the
// diagnostic line tells the error). Write errors are input/output error stops.
bool GenerujPacketHeader(OutboundPacket& p, const GatewayConfig& config, DurableState& durable,
                         std::string_view destination);
// The open packet file, for OpenBuffFile of each body.
ByteFile& PacketFile(OutboundPacket& p);
// The 34-byte header, then to-name, from-name and subject with their NULs
// (each cut at a NUL it holds and to 36, 36 and 72 bytes).
std::string PackedMessageBytes(const PackedMessageHeader& header, std::string_view toName, std::string_view fromName,
                               std::string_view subject);
// PackedMessageBytes written in one piece.
void WritePackedMessage(OutboundPacket& p, const PackedMessageHeader& header, std::string_view toName, std::string_view fromName,
                        std::string_view subject);
// Writes the packet terminator, syncs and closes the file (errors are
// input/output error stops); it keeps its temporary name.
void FinishPacketFile(OutboundPacket& p);
// Gives a finished packet the first free name "HHHHHHHH.pkt" counting up
// from its date-time, never replacing a file; kDosOk or the rename's error.
// The directory is not synced.
int NameFinishedPacket(const std::string& directory, const std::string& temporaryPath, uint32_t dateTimeValue,
                       std::string* finalPath);
// The first "HHHHHHHH.pkt" counting up from the date-time that no file has
// yet, chosen before the packet is renamed to it (a commit record names it).
int FreePacketName(const std::string& directory, uint32_t dateTimeValue, std::string* path);
// NameFinishedPacket for this run's packet, then the directory synced. True
// when the packet has its final name; otherwise the error is shown and the
// unnamed packet removed.
bool NamePacket(OutboundPacket& p);
// FinishPacketFile, then NamePacket.
bool ClosePacket(OutboundPacket& p);

}  // namespace vorlix
