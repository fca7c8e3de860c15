// The message being tossed, and what the toss run keeps per packet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "names/address.h"
#include "packet/packet_format.h"
#include "platform/platform.h"
#include "report/run_summary.h"
#include "toss/duplicates.h"

namespace vorlix {

// Filled by the toss run, completed by the body conversion, consumed by the
// mail file writer.
struct IncomingMessage {
  std::string subject;          // kSubjectMax
  std::string fromName;         // kFromNameMax
  std::string toName;           // kToNameMax
  std::string packetDateText;   // kPacketDateTextMax
  std::string messageDateText;  // kPacketDateTextMax
  uint32_t messageNumber = 0;
  FidoAddress origin;
  std::string originText;            // kAddressTextMax
  std::unique_ptr<ByteFile> output;  // the message file being written
  std::string outputPath;            // its name (kPathMax)
};

// Per packet: the message files written from it. A packet is deleted only
// after all of them are safely on disk (MakeFiledMessagesDurable).
struct TossState {
  std::string packetPath;                  // the packet being tossed
  size_t filedMessages = 0;  // message files given their final names from it
  bool keepPacket = false;  // set by the filing: the packet stays whole for a later run (reported)
  // Files each message; empty: ZpracujDopis. Lets a tool or a test see the
  // messages without filing them.
  std::function<void(IncomingMessage&)> filer;
  PacketReader reader;  // the packet being read, with its buffer
  MessageTally packetFiled;  // messages written from the packet, counted once it is done with
  TossSummary summary;       // of the whole run
  DuplicateState duplicates;  // "Duplicate check"
};
// Counts a message file of the packet that has its final name.
void RegisterFiledMessage(TossState& toss);

// The DOS packed date-time that a message date text names: day (after an
// optional weekday), month name, year (80 or less: 20xx), hour, minute;
// seconds are 0. Unknown month: December; missing numbers: 0.
uint32_t MessageNumber(std::string_view dateText);

}  // namespace vorlix
