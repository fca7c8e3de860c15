// The packet reader on arbitrary bytes: the header, the packed messages, the
// texts and both passes over every body, as the toss reads them.
//
// Input: byte 0 chooses the right margin; bytes 1 and 2 may put a long
// message in front of the fuzzed ones, so that their bytes cross the end of
// the 65000-byte buffer and the refills keeping the mark are exercised; the
// rest is the packet file.
#include <string>
#include <vector>

#include "base/limits.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"

namespace {

using vorlix::fuzz::Broken;

std::string Filler(size_t length) {
  std::string body;
  body.reserve(length);
  for (size_t i = 0; body.size() < length; ++i) {
    body += (i % 70 == 69) ? '\r' : (i % 9 == 8 ? ' ' : 'x');
  }
  std::string message(vorlix::kPackedMessageHeaderSize, '\0');
  message[0] = 2;
  return message + "to" + '\0' + "from" + '\0' + "subject" + '\0' + body + '\0';
}

std::vector<std::string> BodyPass(vorlix::PacketBuffer& b, size_t rightMargin) {
  std::vector<std::string> lines;
  const uint64_t start = vorlix::BufferFileOffset(b);
  while (!b.endOfText) {
    uint64_t before = vorlix::BufferFileOffset(b);
    std::string line = vorlix::ReadBodyLine(b, rightMargin);
    if (line.size() > vorlix::kTextMax) Broken("a body line longer than a text");
    if (!b.endOfText && vorlix::BufferFileOffset(b) == before) Broken("ReadBodyLine made no progress");
    if (vorlix::BufferFileOffset(b) < start) Broken("ReadBodyLine went back before the body");
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  vorlix::fuzz::ResetAll();
  const size_t rightMargin = 10 + data[0] % 246;
  std::string packet = vorlix::fuzz::Text(data + 3, size - 3);
  if (data[1] & 0x80) {
    size_t k = ((static_cast<size_t>(data[1] & 0x7F) << 8) | data[2]) % 4096;
    size_t at = packet.size() < vorlix::kPacketHeaderSize ? packet.size() : vorlix::kPacketHeaderSize;
    packet.insert(at, Filler(64900 + 2048 - k));
  }

  vorlix::fuzz::MemoryFile file(packet);
  vorlix::PacketReader reader;
  vorlix::PacketBuffer& b = reader.buffer;
  vorlix::OpenBuffFile(b, file);
  vorlix::FillBuffer(b);
  if (vorlix::ReadPacketHeader(reader)) {
    vorlix::NextMessage next;
    while ((next = vorlix::ReadNextMessage(reader)) == vorlix::NextMessage::kMessage) {
      if (reader.toName.size() > vorlix::kToNameMax || reader.fromName.size() > vorlix::kFromNameMax ||
          reader.subject.size() > vorlix::kSubjectMax) {
        Broken("a message text longer than its field");
      }
      vorlix::MarkBuffer(b);
      std::vector<std::string> first = BodyPass(b, rightMargin);
      vorlix::RewindToMark(b);
      std::vector<std::string> second = BodyPass(b, rightMargin);
      if (first != second) Broken("the two passes over a body differ");
      if (vorlix::BufferFileOffset(b) > packet.size()) Broken("read beyond the file");
    }
    if (next == vorlix::NextMessage::kTruncated && !reader.truncated) Broken("a cut packet not marked truncated");
  }
  if (reader.truncated && reader.faults.empty()) Broken("a truncated packet without a fault");
  vorlix::FreeBuff(b);

  // The plain readers on the same bytes: blocks of every size and NUL texts.
  vorlix::fuzz::MemoryFile again(packet);
  vorlix::PacketBuffer plain;
  vorlix::OpenBuffFile(plain, again);
  vorlix::FillBuffer(plain);
  size_t step = 1 + data[0] % 61;
  uint8_t block[64];
  while (!plain.endOfData) {
    vorlix::MarkBuffer(plain);
    if (vorlix::ReadBlock(plain, block, step) < step && !plain.endOfData) Broken("a short block not noted");
    if (vorlix::ReadNulText(plain).size() > vorlix::kTextMax) Broken("a NUL text longer than a text");
  }
  vorlix::FreeBuff(plain);
  return 0;
}
