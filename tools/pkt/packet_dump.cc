#include "pkt/packet_dump.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "base/hex_text.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix::pkt {

namespace {

// The packet buffer stops the process on a read error; the tool must report
// it and go on with the next file. So an error ends the data instead (the
// reader then sees the file end early) and is kept for the report.
class GuardedFile : public ByteFile {
 public:
  explicit GuardedFile(std::unique_ptr<ByteFile> file) : file_(std::move(file)) {}

  DosError Read(void* data, size_t n, size_t* got) override {
    *got = 0;
    if (error_ != kDosOk) return kDosOk;
    int rc = file_->Read(data, n, got);
    if (rc != kDosOk) Fail(rc, got);
    return kDosOk;
  }
  DosError Write(const void*, size_t) override { return kDosAccessDenied; }
  DosError Seek(uint64_t offset) override {
    if (error_ == kDosOk) {
      int rc = file_->Seek(offset);
      if (rc != kDosOk) error_ = rc;
    }
    return kDosOk;
  }
  DosError Position(uint64_t* offset) override {
    int rc = file_->Position(offset);
    if (rc != kDosOk) {
      Fail(rc, nullptr);
      *offset = 0;
    }
    return kDosOk;
  }
  DosError Size(uint64_t* size) override { return file_->Size(size); }
  DosError Sync() override { return kDosOk; }
  DosError Close() override { return file_->Close(); }

  int error() const { return error_; }

 private:
  void Fail(int rc, size_t* got) {
    error_ = rc;
    if (got != nullptr) *got = 0;
  }

  std::unique_ptr<ByteFile> file_;
  int error_ = kDosOk;
};

constexpr const char* kAttributeNames[16] = {
    "Private",
    "Crash",
    "Received",
    "Sent",
    "FileAttached",
    "InTransit",
    "Orphan",
    "KillSent",
    "Local",
    "Hold",
    "Reserved",
    "FileRequest",
    "ReturnReceiptRequest",
    "IsReturnReceipt",
    "AuditRequest",
    "FileUpdateRequest",
};

void Show(const std::string& line) { (void)Os().host().WriteConsole(line, true); }  // a console error shows in the exit code of the flush

// Label in a column of 14, then the value.
void Field(const std::string& label, const std::string& value) {
  std::string text = "  " + label + ":";
  text.resize(16, ' ');
  Show(text + value);
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string NetNode(uint16_t net, uint16_t node) { return std::to_string(net) + "/" + std::to_string(node); }

void ShowPacketHeader(const PacketHeader& h) {
  Field("Origin", FullAddressText(PacketOrigin(h)));
  Field("Destination", FullAddressText(PacketDestination(h)));
  Field("Date", std::to_string(h.year) + "-" + TwoDigitText(PacketMonth(h)) + "-" + TwoDigitText(h.day) + " " +
                    TwoDigitText(h.hour) + ":" + TwoDigitText(h.minute) + ":" + TwoDigitText(h.second));
  Field("Packet type", std::to_string(h.packetType) + ", product code " + std::to_string(h.productCode) +
                           ", revision " + std::to_string(h.productRevision));
  // Never the password itself: this output ends up in logs and mails.
  Field("Password", PacketPasswordText(h).empty() ? "none" : "set");
}

void ShowNewFaults(const PacketReader& reader, size_t& shown) {
  for (; shown < reader.faults.size(); ++shown) {
    const PacketFault& f = reader.faults[shown];
    Show("+++ Fault at byte " + std::to_string(f.offset) + ": " + VisibleText(f.text));
  }
}

// The body from the buffer's position to its NUL, or to the end of the data.
std::vector<std::string> ReadBody(PacketBuffer& buffer) {
  std::vector<std::string> lines;
  std::string line;
  bool afterCr = false;
  char c = 0;
  while (ReadBlock(buffer, &c, 1) == 1 && c != '\0') {
    if (c == '\r') {
      lines.push_back(std::move(line));
      line.clear();
      afterCr = true;
      continue;
    }
    if (c == '\n' && afterCr) {  // CR LF ends one line, as the toss reads it
      afterCr = false;
      continue;
    }
    afterCr = false;
    line += c;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// complete: the body has its NUL; otherwise it runs to the end of the file.
void ShowMessage(size_t number, PacketReader& reader, bool complete) {
  const PackedMessageHeader& m = reader.messageHeader;
  Show("Message " + std::to_string(number) + " at byte " + std::to_string(reader.messageOffset) +
       (complete ? "" : ", incomplete"));
  Field("Type", std::to_string(m.messageType));
  Field("Origin", NetNode(m.originNet, m.originNode));
  Field("Destination", NetNode(m.destinationNet, m.destinationNode));
  std::string names = AttributeNames(m.attribute);
  Field("Attribute", "0x" + HexWord(m.attribute) + (names.empty() ? "" : " " + names));
  Field("Cost", std::to_string(m.cost));
  Field("Date", VisibleText(MessageDateText(m)));
  Field("To", VisibleText(reader.toName));
  Field("From", VisibleText(reader.fromName));
  Field("Subject", VisibleText(reader.subject));

  std::vector<std::string> body = ReadBody(reader.buffer);
  const std::string kAreaKey = "AREA:";
  bool echo = !body.empty() && body.front().compare(0, kAreaKey.size(), kAreaKey) == 0;
  Field("Area", echo ? VisibleText(body.front().substr(kAreaKey.size())) : std::string("none (netmail)"));
  Field("Body", "at byte " + std::to_string(reader.bodyOffset) + ", " + Count(body.size(), "line", "lines"));
  for (const std::string& line : body) Show("  |" + VisibleText(line));
}

}  // namespace

std::string VisibleText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32) {
      out += '^';
      out += static_cast<char>(u + 64);
    } else if (u == 127) {
      out += "^?";
    } else {
      out += c;
    }
  }
  return out;
}

std::string AttributeNames(uint16_t attribute) {
  std::string names;
  for (int bit = 0; bit < 16; ++bit) {
    if ((attribute & (1u << bit)) == 0) continue;
    if (!names.empty()) names += ' ';
    names += kAttributeNames[bit];
  }
  return names;
}

DumpResult DumpPacket(const std::string& path, bool blankLineFirst) {
  std::unique_ptr<ByteFile> opened;
  int rc = Os().files().Open(path, OpenMode::kRead, &opened);
  if (rc != kDosOk) {
    (void)Os().host().FlushConsole();  // what was shown goes before the error on standard error
    std::fprintf(stderr, "vorlix-pkt: cannot open %s (DOS error %d)\n", VisibleText(path).c_str(), rc);
    return DumpResult::kNotRead;
  }
  uint64_t size = 0;
  (void)opened->Size(&size);  // a size it cannot tell stays 0: the dump shows what it reads
  GuardedFile file(std::move(opened));

  if (blankLineFirst) Show("");
  Show("Packet " + VisibleText(path) + ", " + Count(size, "byte", "bytes"));
  PacketReader reader;
  OpenBuffFile(reader.buffer, file);
  FillBuffer(reader.buffer);
  size_t shownFaults = 0;
  size_t messages = 0;
  if (ReadPacketHeader(reader)) {
    ShowPacketHeader(reader.header);
    NextMessage next;
    while ((next = ReadNextMessage(reader)) == NextMessage::kMessage) {
      ShowNewFaults(reader, shownFaults);  // headers of other types passed over on the way
      ShowMessage(++messages, reader, true);
    }
    // The texts were whole but the body has no NUL: show what there is of it,
    // so the sysop sees which message the toss will not file.
    if (next == NextMessage::kTruncated && reader.bodyOffset > reader.messageOffset) {
      ShowNewFaults(reader, shownFaults);
      ShowMessage(messages + 1, reader, false);
    }
    if (next == NextMessage::kEnd && file.error() == kDosOk) {
      uint64_t end = reader.messageOffset + 2;  // the reader took a whole header's worth
      // The toss never reads past the terminator: whatever lies there is lost.
      if (end < size) {
        reader.faults.push_back(PacketFault{end, Count(size - end, "byte", "bytes") + " after the packet terminator"});
      }
    }
  }
  ShowNewFaults(reader, shownFaults);
  uint64_t stoppedAt = BufferFileOffset(reader.buffer);
  FreeBuff(reader.buffer);
  (void)file.Close();  // opened for reading: the read errors are told below

  if (file.error() != kDosOk) {
    (void)Os().host().FlushConsole();  // what was shown goes before the error on standard error
    std::fprintf(stderr, "vorlix-pkt: read error in %s after byte %llu (DOS error %d)\n", VisibleText(path).c_str(),
                 static_cast<unsigned long long>(stoppedAt), file.error());
    return DumpResult::kNotRead;
  }
  if (reader.faults.empty()) {
    Show("End of packet at byte " + std::to_string(reader.messageOffset + 2) + ": " +
         Count(messages, "message", "messages") + ", sound");
    return DumpResult::kSound;
  }
  Show("Damaged packet: " + Count(reader.faults.size(), "fault", "faults") + ", " +
       Count(messages, "message", "messages") + " read");
  return DumpResult::kDamaged;
}

}  // namespace vorlix::pkt
