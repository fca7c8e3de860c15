// The FidoNet packet layout: the 58-byte packet header, the 34-byte packed
// message header, the texts behind it and the outbound packet name. Encoding
// and decoding go byte by byte, little-endian, whatever the host's byte order
// and struct padding.
//
// The reader half works on the packet buffer and is meant for every program
// that walks packets (the toss, an inspection tool): it reports structural
// faults with their byte offsets and never reads outside the file's data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "names/address.h"
#include "packet/packet_buffer.h"

namespace vorlix {

struct PacketHeader {
  uint16_t originNode = 0;
  uint16_t destinationNode = 0;
  uint16_t year = 0;
  uint16_t month = 0;  // 0..11, January = 0 (PacketMonth, SetPacketMonth)
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t baud = 0;
  uint16_t packetType = 2;
  uint16_t originNet = 0;
  uint16_t destinationNet = 0;
  uint8_t productCode = 0;
  uint8_t productRevision = 0;
  std::array<uint8_t, kPacketPasswordField> password{};
  uint16_t originZone = 0;
  uint16_t destinationZone = 0;
  std::array<uint8_t, 12> reserved{};
  uint16_t originPoint = 0;
  uint16_t destinationPoint = 0;
  std::array<uint8_t, 4> reservedEnd{};
};

struct PackedMessageHeader {
  uint16_t messageType = 2;  // 2: a message follows; 0: end of the packet
  uint16_t originNode = 0;
  uint16_t destinationNode = 0;
  uint16_t originNet = 0;
  uint16_t destinationNet = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  std::array<uint8_t, kPacketDateFieldSize> dateTime{};  // NUL-terminated text
};

inline constexpr uint16_t kMessageTypeEnd = 0;
inline constexpr uint16_t kMessageTypePacked = 2;

void EncodePacketHeader(const PacketHeader& header, uint8_t out[kPacketHeaderSize]);
PacketHeader DecodePacketHeader(const uint8_t in[kPacketHeaderSize]);
void EncodePackedMessageHeader(const PackedMessageHeader& header, uint8_t out[kPackedMessageHeaderSize]);
PackedMessageHeader DecodePackedMessageHeader(const uint8_t in[kPackedMessageHeaderSize]);

// The header's month 1..12. A field of 12 or more cannot be 0..11: it is
// taken as written by a counter from 1 (12 stays December).
uint16_t PacketMonth(const PacketHeader& header);
// Sets the field for `month` 1..12.
void SetPacketMonth(PacketHeader& header, uint16_t month);
// The password field: `password` cut to 8 bytes, NUL-padded (no NUL when 8 long).
void SetPacketPassword(PacketHeader& header, std::string_view password);
// The password field up to its first NUL (at most 8 bytes).
std::string PacketPasswordText(const PacketHeader& header);
// The date-time field: at most 19 bytes of `text` and NUL bytes behind them.
void SetMessageDateText(PackedMessageHeader& header, std::string_view text);
// The date-time field up to its first NUL (at most 20 bytes).
std::string MessageDateText(const PackedMessageHeader& header);

FidoAddress PacketOrigin(const PacketHeader& header);
FidoAddress PacketDestination(const PacketHeader& header);
// "zone:net/node.point", every part in decimal (the point always written).
std::string FullAddressText(const FidoAddress& address);

// "HHHHHHHH.pkt": the DOS packed date-time in 8 upper-case hexadecimal digits.
std::string OutboundPacketName(uint32_t dosDateTime);

// --- reading through the reader's packet buffer (OpenBuffFile and FillBuffer done)

struct PacketFault {
  uint64_t offset = 0;  // byte offset in the file
  std::string text;
};

struct PacketReader {
  PacketHeader header;
  PackedMessageHeader messageHeader;
  std::string toName;          // kToNameMax
  std::string fromName;        // kFromNameMax
  std::string subject;         // kSubjectMax
  uint64_t messageOffset = 0;  // file offset of the current packed message header
  uint64_t bodyOffset = 0;     // file offset of the current body
  bool truncated = false;      // the file ends before the packet terminator
  std::vector<PacketFault> faults;
  PacketBuffer buffer;  // the packet's bytes, read through this reader only
};

enum class NextMessage {
  kMessage,    // header and texts read; the buffer stands at the body, whose NUL is in the file
  kEnd,        // the packet terminator
  kTruncated,  // the file ended first; what was read of the message is not a message
};

// Reads the packet header. False (truncated, a fault) when the file is shorter.
bool ReadPacketHeader(PacketReader& reader);
// Reads packed message headers until one of type 2 (and then its three texts)
// or type 0; headers of other types are passed over and noted as faults.
// Marks the buffer at each header, so the refills keep only this message.
NextMessage ReadNextMessage(PacketReader& reader);
// Reads the current body up to and past its NUL without keeping it, in lines
// cut at rightMargin as the filing reads them.
void SkipMessageBody(PacketReader& reader, size_t rightMargin);

}  // namespace vorlix
