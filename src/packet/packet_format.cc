#include "packet/packet_format.h"

#include <algorithm>
#include <cstring>

#include "base/hex_text.h"
#include "base/text.h"
#include "packet/packet_buffer.h"
#include "report/output.h"

namespace vorlix {

namespace {

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// The bytes of a fixed field up to its first NUL.
std::string FieldText(const uint8_t* field, size_t width) {
  const uint8_t* end = std::find(field, field + width, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
}

void NoteFault(PacketReader& reader, uint64_t offset, const std::string& text) {
  reader.faults.push_back(PacketFault{offset, text});
}

}  // namespace

void EncodePacketHeader(const PacketHeader& h, uint8_t out[kPacketHeaderSize]) {
  std::memset(out, 0, kPacketHeaderSize);
  Put16(out + 0, h.originNode);
  Put16(out + 2, h.destinationNode);
  Put16(out + 4, h.year);
  Put16(out + 6, h.month);
  Put16(out + 8, h.day);
  Put16(out + 10, h.hour);
  Put16(out + 12, h.minute);
  Put16(out + 14, h.second);
  Put16(out + 16, h.baud);
  Put16(out + 18, h.packetType);
  Put16(out + 20, h.originNet);
  Put16(out + 22, h.destinationNet);
  out[24] = h.productCode;
  out[25] = h.productRevision;
  std::memcpy(out + 26, h.password.data(), h.password.size());
  Put16(out + 34, h.originZone);
  Put16(out + 36, h.destinationZone);
  std::memcpy(out + 38, h.reserved.data(), h.reserved.size());
  Put16(out + 50, h.originPoint);
  Put16(out + 52, h.destinationPoint);
  std::memcpy(out + 54, h.reservedEnd.data(), h.reservedEnd.size());
}

PacketHeader DecodePacketHeader(const uint8_t in[kPacketHeaderSize]) {
  PacketHeader h;
  h.originNode = Get16(in + 0);
  h.destinationNode = Get16(in + 2);
  h.year = Get16(in + 4);
  h.month = Get16(in + 6);
  h.day = Get16(in + 8);
  h.hour = Get16(in + 10);
  h.minute = Get16(in + 12);
  h.second = Get16(in + 14);
  h.baud = Get16(in + 16);
  h.packetType = Get16(in + 18);
  h.originNet = Get16(in + 20);
  h.destinationNet = Get16(in + 22);
  h.productCode = in[24];
  h.productRevision = in[25];
  std::memcpy(h.password.data(), in + 26, h.password.size());
  h.originZone = Get16(in + 34);
  h.destinationZone = Get16(in + 36);
  std::memcpy(h.reserved.data(), in + 38, h.reserved.size());
  h.originPoint = Get16(in + 50);
  h.destinationPoint = Get16(in + 52);
  std::memcpy(h.reservedEnd.data(), in + 54, h.reservedEnd.size());
  return h;
}

void EncodePackedMessageHeader(const PackedMessageHeader& h, uint8_t out[kPackedMessageHeaderSize]) {
  Put16(out + 0, h.messageType);
  Put16(out + 2, h.originNode);
  Put16(out + 4, h.destinationNode);
  Put16(out + 6, h.originNet);
  Put16(out + 8, h.destinationNet);
  Put16(out + 10, h.attribute);
  Put16(out + 12, h.cost);
  std::memcpy(out + 14, h.dateTime.data(), h.dateTime.size());
}

PackedMessageHeader DecodePackedMessageHeader(const uint8_t in[kPackedMessageHeaderSize]) {
  PackedMessageHeader h;
  h.messageType = Get16(in + 0);
  h.originNode = Get16(in + 2);
  h.destinationNode = Get16(in + 4);
  h.originNet = Get16(in + 6);
  h.destinationNet = Get16(in + 8);
  h.attribute = Get16(in + 10);
  h.cost = Get16(in + 12);
  std::memcpy(h.dateTime.data(), in + 14, h.dateTime.size());
  return h;
}

uint16_t PacketMonth(const PacketHeader& header) {
  return header.month < 12 ? static_cast<uint16_t>(header.month + 1) : header.month;
}

void SetPacketMonth(PacketHeader& header, uint16_t month) {
  header.month = month > 0 ? static_cast<uint16_t>(month - 1) : 0;
}

void SetPacketPassword(PacketHeader& header, std::string_view password) {
  header.password.fill(0);
  std::string cut = Cut(password, header.password.size());
  std::memcpy(header.password.data(), cut.data(), cut.size());
}

std::string PacketPasswordText(const PacketHeader& header) {
  return FieldText(header.password.data(), header.password.size());
}

void SetMessageDateText(PackedMessageHeader& header, std::string_view text) {
  header.dateTime.fill(0);
  std::string cut = Cut(text.substr(0, text.find('\0')), header.dateTime.size() - 1);
  std::memcpy(header.dateTime.data(), cut.data(), cut.size());
}

std::string MessageDateText(const PackedMessageHeader& header) {
  return FieldText(header.dateTime.data(), header.dateTime.size());
}

FidoAddress PacketOrigin(const PacketHeader& h) {
  return FidoAddress{h.originZone, h.originNet, h.originNode, h.originPoint};
}

FidoAddress PacketDestination(const PacketHeader& h) {
  return FidoAddress{h.destinationZone, h.destinationNet, h.destinationNode, h.destinationPoint};
}

std::string FullAddressText(const FidoAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

std::string OutboundPacketName(uint32_t dosDateTime) { return HexLong(dosDateTime) + ".pkt"; }

bool ReadPacketHeader(PacketReader& reader) {
  uint8_t raw[kPacketHeaderSize];
  uint64_t offset = BufferFileOffset(reader.buffer);
  size_t got = ReadBlock(reader.buffer, raw, sizeof raw);
  reader.header = DecodePacketHeader(raw);
  if (got < sizeof raw) {
    reader.truncated = true;
    NoteFault(reader, offset + got,
              "packet header cut short: " + std::to_string(got) + " of " + std::to_string(sizeof raw) + " bytes");
    return false;
  }
  return true;
}

namespace {

std::string OverLongText(const std::string& what) {
  return what + " without its NUL within " + std::to_string(kPackedMessageMax) + " bytes of its message";
}

}  // namespace

NextMessage ReadNextMessage(PacketReader& reader) {
  for (;;) {
    MarkBuffer(reader.buffer);
    uint8_t raw[kPackedMessageHeaderSize];
    reader.messageOffset = BufferFileOffset(reader.buffer);
    size_t got = ReadBlock(reader.buffer, raw, sizeof raw);
    reader.messageHeader = DecodePackedMessageHeader(raw);
    uint16_t type = reader.messageHeader.messageType;
    if (got >= 2 && type == kMessageTypeEnd) return NextMessage::kEnd;
    if (got < sizeof raw) {
      reader.truncated = true;
      NoteFault(reader, reader.messageOffset + got,
                got < 2 ? std::string("packet terminator missing")
                        : "packed message header cut short: " + std::to_string(got) + " of " +
                              std::to_string(sizeof raw) + " bytes");
      return NextMessage::kTruncated;
    }
    if (type != kMessageTypePacked) {
      NoteFault(reader, reader.messageOffset, "packed message type " + std::to_string(type) + " passed over");
      continue;
    }
    struct {
      std::string* field;
      size_t limit;
    } texts[] = {{&reader.toName, kToNameMax}, {&reader.fromName, kFromNameMax}, {&reader.subject, kSubjectMax}};
    for (auto& t : texts) {
      uint64_t at = BufferFileOffset(reader.buffer);
      Assign(*t.field, ReadNulText(reader.buffer), t.limit);
      if (reader.buffer.endOfData || reader.buffer.overLong) {
        reader.truncated = true;
        NoteFault(reader, at, reader.buffer.overLong ? OverLongText("message text")
                                                     : "message text without its NUL at the end of the file");
        return NextMessage::kTruncated;
      }
    }
    reader.bodyOffset = BufferFileOffset(reader.buffer);
    if (!NulAhead(reader.buffer)) {
      reader.truncated = true;
      NoteFault(reader, reader.bodyOffset, reader.buffer.overLong
                                               ? OverLongText("message body")
                                               : "message body without its NUL at the end of the file");
      return NextMessage::kTruncated;
    }
    return NextMessage::kMessage;
  }
}

void SkipMessageBody(PacketReader& reader, size_t rightMargin) {
  PacketBuffer& b = reader.buffer;
  MarkBuffer(b);
  std::string line;
  while (!b.endOfText) ReadBodyLineInto(b, rightMargin, &line);
}

}  // namespace vorlix
