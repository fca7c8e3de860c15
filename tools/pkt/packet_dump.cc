#include "pkt/packet_dump.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/hex_text.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "pkt/packet_text.h"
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

std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string NetNode(uint16_t net, uint16_t node) { return std::to_string(net) + "/" + std::to_string(node); }

std::string PacketDateText(const PacketHeader& h) {
  return std::to_string(h.year) + "-" + TwoDigitText(PacketMonth(h)) + "-" + TwoDigitText(h.day) + " " +
         TwoDigitText(h.hour) + ":" + TwoDigitText(h.minute) + ":" + TwoDigitText(h.second);
}

void ShowPacketHeader(const PacketHeader& h) {
  Field("Origin", FullAddressText(PacketOrigin(h)));
  Field("Destination", FullAddressText(PacketDestination(h)));
  Field("Date", PacketDateText(h));
  Field("Packet type", std::to_string(h.packetType) + ", product code " + std::to_string(h.productCode) +
                           ", revision " + std::to_string(h.productRevision));
  // Never the password itself: this output ends up in logs and mails.
  Field("Password", PacketPasswordText(h).empty() ? "none" : "set");
}

std::string HeaderJson(const PacketHeader& h) {
  return "{\"origin\":" + JsonText(FullAddressText(PacketOrigin(h))) +
         ",\"destination\":" + JsonText(FullAddressText(PacketDestination(h))) +
         ",\"date\":" + JsonText(PacketDateText(h)) + ",\"packetType\":" + std::to_string(h.packetType) +
         ",\"productCode\":" + std::to_string(h.productCode) +
         ",\"productRevision\":" + std::to_string(h.productRevision) +
         ",\"password\":" + (PacketPasswordText(h).empty() ? "false" : "true") + "}";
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

struct AreaTotal {
  uint64_t messages = 0;
  uint64_t bytes = 0;
};

// What one packet's report gathers while the reader goes through it.
struct Report {
  explicit Report(const DumpOptions& o) : options(o) {}
  const DumpOptions& options;
  uint16_t countryCodePage = 437;
  uint64_t fileSize = 0;
  size_t messages = 0;
  size_t shownFaults = 0;
  std::map<std::string, AreaTotal> areas;  // by area tag
  AreaTotal netmail;
  std::string json;  // the messages' objects, comma separated
};

void ShowNewFaults(Report& report, const PacketReader& reader) {
  if (report.options.json) return;  // all of them go into the object at its end
  for (; report.shownFaults < reader.faults.size(); ++report.shownFaults) {
    const PacketFault& f = reader.faults[report.shownFaults];
    Show("+++ Fault at byte " + std::to_string(f.offset) + ": " + VisibleText(f.text));
  }
}

std::string CharsetName(const MessageSet& set) {
  if (set.utf8) return "UTF-8";
  if (set.convert) return set.declared.charset;
  return "CP" + std::to_string(set.codePage);
}

std::string MessageJson(const Report& report, const PacketReader& reader, const MessageSet& set,
                        const std::vector<std::string>& body, const std::string& area, bool complete, uint64_t size) {
  const PackedMessageHeader& m = reader.messageHeader;
  std::string names;
  for (int bit = 0; bit < 16; ++bit) {
    if ((m.attribute & (1u << bit)) == 0) continue;
    names += std::string(names.empty() ? "" : ",") + "\"" + AttributeNames(static_cast<uint16_t>(1u << bit)) + "\"";
  }
  std::string out = "{\"number\":" + std::to_string(report.messages) +
                    ",\"offset\":" + std::to_string(reader.messageOffset) +
                    ",\"complete\":" + (complete ? "true" : "false") + ",\"size\":" + std::to_string(size) +
                    ",\"type\":" + std::to_string(m.messageType) + ",\"origin\":\"" +
                    NetNode(m.originNet, m.originNode) + "\",\"destination\":\"" +
                    NetNode(m.destinationNet, m.destinationNode) + "\",\"attribute\":" + std::to_string(m.attribute) +
                    ",\"attributes\":[" + names + "],\"cost\":" + std::to_string(m.cost) +
                    ",\"date\":" + JsonString(set, MessageDateText(m)) + ",\"to\":" + JsonString(set, reader.toName) +
                    ",\"from\":" + JsonString(set, reader.fromName) + ",\"subject\":" + JsonString(set, reader.subject) +
                    ",\"area\":" + (area.empty() ? std::string("null") : JsonString(set, area)) +
                    ",\"charset\":" + JsonText(CharsetName(set)) + ",\"codePage\":" + std::to_string(set.codePage) +
                    ",\"bodyOffset\":" + std::to_string(reader.bodyOffset) +
                    ",\"lines\":" + std::to_string(body.size());
  if (report.options.mode == DumpMode::kFull) {
    out += ",\"body\":[";
    for (size_t i = 0; i < body.size(); ++i) out += (i == 0 ? "" : ",") + JsonString(set, body[i]);
    out += "]";
  }
  return out + "}";
}

// complete: the body has its NUL; otherwise it runs to the end of the file.
void TakeMessage(Report& report, PacketReader& reader, bool complete) {
  const PackedMessageHeader& m = reader.messageHeader;
  ++report.messages;
  std::vector<std::string> body = ReadBody(reader.buffer);
  const uint64_t end = complete ? BufferFileOffset(reader.buffer) : report.fileSize;
  const uint64_t size = end > reader.messageOffset ? end - reader.messageOffset : 0;
  const std::string kAreaKey = "AREA:";
  const bool echo = !body.empty() && body.front().compare(0, kAreaKey.size(), kAreaKey) == 0;
  const std::string area = echo ? body.front().substr(kAreaKey.size()) : std::string();
  if (complete) {  // what the toss files
    AreaTotal& total = echo ? report.areas[area] : report.netmail;
    ++total.messages;
    total.bytes += size;
  }

  const MessageSet set = SetOfMessage(report.options.codePage, body, report.countryCodePage);
  if (report.options.json) {
    if (report.options.mode == DumpMode::kSummary) return;
    if (!report.json.empty()) report.json += ",";
    report.json += MessageJson(report, reader, set, body, area, complete, size);
    return;
  }
  if (report.options.mode == DumpMode::kSummary) return;

  // The console shows code page text of its active code page: for this
  // message's texts, that is the message's own.
  Os().profile.codePage = set.codePage;
  Show("Message " + std::to_string(report.messages) + " at byte " + std::to_string(reader.messageOffset) +
       (complete ? "" : ", incomplete"));
  Field("Type", std::to_string(m.messageType));
  Field("Origin", NetNode(m.originNet, m.originNode));
  Field("Destination", NetNode(m.destinationNet, m.destinationNode));
  std::string names = AttributeNames(m.attribute);
  Field("Attribute", "0x" + HexWord(m.attribute) + (names.empty() ? "" : " " + names));
  Field("Cost", std::to_string(m.cost));
  Field("Date", VisibleText(MessageDateText(m)));
  Field("To", VisibleText(ShownBytes(set, reader.toName)));
  Field("From", VisibleText(ShownBytes(set, reader.fromName)));
  Field("Subject", VisibleText(ShownBytes(set, reader.subject)));
  Field("Area", echo ? VisibleText(ShownBytes(set, area)) : std::string("none (netmail)"));
  Field("Body", "at byte " + std::to_string(reader.bodyOffset) + ", " + Count(body.size(), "line", "lines"));
  if (report.options.mode == DumpMode::kFull) {
    for (const std::string& line : body) Show("  |" + VisibleText(ShownBytes(set, line)));
  }
  Os().profile.codePage = report.countryCodePage;
}

void ShowSummary(const Report& report) {
  Show("  Messages       Bytes  Area");
  auto row = [](const AreaTotal& t, const std::string& name) {
    std::string messages = std::to_string(t.messages);
    std::string bytes = std::to_string(t.bytes);
    Show("  " + std::string(messages.size() < 8 ? 8 - messages.size() : 0, ' ') + messages + "  " +
         std::string(bytes.size() < 10 ? 10 - bytes.size() : 0, ' ') + bytes + "  " + name);
  };
  for (const auto& [tag, total] : report.areas) row(total, VisibleText(tag));
  if (report.netmail.messages > 0) row(report.netmail, "(netmail)");
}

std::string AreasJson(const Report& report) {
  std::string out = "[";
  auto item = [&](const AreaTotal& t, const std::string& name) {
    if (out.size() > 1) out += ",";
    out += "{\"area\":" + name + ",\"messages\":" + std::to_string(t.messages) +
           ",\"bytes\":" + std::to_string(t.bytes) + "}";
  };
  for (const auto& [tag, total] : report.areas) {
    MessageSet set = SetOfMessage(report.options.codePage, {}, report.countryCodePage);
    item(total, JsonString(set, tag));
  }
  if (report.netmail.messages > 0) item(report.netmail, "null");
  return out + "]";
}

std::string FaultsJson(const PacketReader& reader) {
  std::string out = "[";
  for (const PacketFault& f : reader.faults) {
    if (out.size() > 1) out += ",";
    out += "{\"offset\":" + std::to_string(f.offset) + ",\"text\":" + JsonText(f.text) + "}";
  }
  return out + "]";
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

DumpResult DumpPacket(const std::string& path, const DumpOptions& options, bool blankLineFirst) {
  std::unique_ptr<ByteFile> opened;
  int rc = Os().files().Open(path, OpenMode::kRead, &opened);
  if (rc != kDosOk) {
    (void)Os().host().FlushConsole();  // what was shown goes before the error on standard error
    std::fprintf(stderr, "vorlix-pkt: cannot open %s (DOS error %d)\n", VisibleText(path).c_str(), rc);
    if (options.json) {
      Show("{\"file\":" + JsonText(path) + ",\"result\":\"not read\",\"error\":" +
           JsonText("cannot open (DOS error " + std::to_string(rc) + ")") + "}");
    }
    return DumpResult::kNotRead;
  }
  Report report(options);
  report.countryCodePage = Os().profile.codePage;
  (void)opened->Size(&report.fileSize);  // a size it cannot tell stays 0: the dump shows what it reads
  GuardedFile file(std::move(opened));

  if (blankLineFirst && !options.json) Show("");
  if (!options.json) Show("Packet " + VisibleText(path) + ", " + Count(report.fileSize, "byte", "bytes"));
  PacketReader reader;
  OpenBuffFile(reader.buffer, file);
  FillBuffer(reader.buffer);
  const bool headerRead = ReadPacketHeader(reader);
  if (headerRead) {
    if (!options.json) ShowPacketHeader(reader.header);
    NextMessage next;
    while ((next = ReadNextMessage(reader)) == NextMessage::kMessage) {
      ShowNewFaults(report, reader);  // headers of other types passed over on the way
      TakeMessage(report, reader, true);
    }
    // The texts were whole but the body has no NUL: show what there is of it,
    // so the sysop sees which message the toss will not file.
    if (next == NextMessage::kTruncated && reader.bodyOffset > reader.messageOffset) {
      ShowNewFaults(report, reader);
      TakeMessage(report, reader, false);
      --report.messages;  // not a message the toss files
    }
    if (next == NextMessage::kEnd && file.error() == kDosOk) {
      uint64_t end = reader.messageOffset + 2;  // the reader took a whole header's worth
      // The toss never reads past the terminator: whatever lies there is lost.
      if (end < report.fileSize) {
        reader.faults.push_back(
            PacketFault{end, Count(report.fileSize - end, "byte", "bytes") + " after the packet terminator"});
      }
    }
  }
  if (options.mode == DumpMode::kSummary && !options.json && headerRead) ShowSummary(report);
  ShowNewFaults(report, reader);
  uint64_t stoppedAt = BufferFileOffset(reader.buffer);
  FreeBuff(reader.buffer);
  (void)file.Close();  // opened for reading: the read errors are told below

  DumpResult result = reader.faults.empty() ? DumpResult::kSound : DumpResult::kDamaged;
  std::string error;
  if (file.error() != kDosOk) {
    result = DumpResult::kNotRead;
    error = "read error after byte " + std::to_string(stoppedAt) + " (DOS error " + std::to_string(file.error()) + ")";
  }
  if (options.json) {
    static const char* const kResults[] = {"sound", "damaged", "not read"};
    std::string object = "{\"file\":" + JsonText(path) + ",\"size\":" + std::to_string(report.fileSize) +
                         ",\"result\":\"" + kResults[static_cast<int>(result)] + "\"";
    if (!error.empty()) object += ",\"error\":" + JsonText(error);
    object += ",\"header\":" + (headerRead ? HeaderJson(reader.header) : std::string("null"));
    object += ",\"messageCount\":" + std::to_string(report.messages);
    if (options.mode != DumpMode::kSummary) object += ",\"messages\":[" + report.json + "]";
    object += ",\"areas\":" + AreasJson(report) + ",\"faults\":" + FaultsJson(reader) + "}";
    Show(object);
  }
  if (result == DumpResult::kNotRead) {
    (void)Os().host().FlushConsole();  // what was shown goes before the error on standard error
    std::fprintf(stderr, "vorlix-pkt: read error in %s after byte %llu (DOS error %d)\n", VisibleText(path).c_str(),
                 static_cast<unsigned long long>(stoppedAt), file.error());
    return result;
  }
  if (options.json) return result;
  if (result == DumpResult::kSound) {
    Show("End of packet at byte " + std::to_string(reader.messageOffset + 2) + ": " +
         Count(report.messages, "message", "messages") + ", sound");
  } else {
    Show("Damaged packet: " + Count(reader.faults.size(), "fault", "faults") + ", " +
         Count(report.messages, "message", "messages") + " read");
  }
  return result;
}

}  // namespace vorlix::pkt
