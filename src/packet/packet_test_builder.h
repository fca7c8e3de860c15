// Test helper: packets built byte by byte, well-formed or not.
#pragma once

#include <string>

#include "packet/packet_format.h"

namespace vorlix::testing {

inline PacketHeader SamplePacketHeader(const std::string& password = "") {
  PacketHeader h;
  h.originZone = 2;
  h.originNet = 5020;
  h.originNode = 1;
  h.destinationZone = 2;
  h.destinationNet = 5020;
  h.destinationNode = 99;
  h.year = 1994;
  SetPacketMonth(h, 12);
  h.day = 21;
  h.hour = 16;
  h.minute = 3;
  h.second = 58;
  SetPacketPassword(h, password);
  return h;
}

struct PacketBuilder {
  std::string bytes;

  explicit PacketBuilder(const PacketHeader& h = SamplePacketHeader()) {
    uint8_t raw[kPacketHeaderSize];
    EncodePacketHeader(h, raw);
    bytes.assign(reinterpret_cast<char*>(raw), sizeof raw);
  }
  PacketBuilder& Header(uint16_t type, const std::string& date = "21 Dec 94  16:03:59") {
    PackedMessageHeader m;
    m.messageType = type;
    m.originNet = 5020;
    m.originNode = 7;
    SetMessageDateText(m, date);
    uint8_t raw[kPackedMessageHeaderSize];
    EncodePackedMessageHeader(m, raw);
    bytes.append(reinterpret_cast<char*>(raw), sizeof raw);
    return *this;
  }
  PacketBuilder& Message(const std::string& to, const std::string& from, const std::string& subject,
                         const std::string& body, const std::string& date = "21 Dec 94  16:03:59") {
    Header(2, date);
    bytes += to + '\0' + from + '\0' + subject + '\0' + body + '\0';
    return *this;
  }
  PacketBuilder& End() {
    bytes += std::string(2, '\0');
    return *this;
  }
};

}  // namespace vorlix::testing
