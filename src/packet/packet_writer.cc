#include "packet/packet_writer.h"

#include <memory>
#include <string>

#include "base/limits.h"
#include "base/text.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "names/address.h"
#include "report/output.h"

namespace vorlix {

namespace {

// Names tried upward from the date-time value before giving up.
constexpr uint32_t kNameTries = 1000;

void WriteOrStop(ByteFile& file, const void* data, size_t n) {
  int rc = file.Write(data, n);
  if (rc != kDosOk) IoErrorStop(rc);
}

// A night's packet holds thousands of messages of a few kilobytes each: they
// go to the file in blocks of this size rather than one write each. A write
// error surfaces at the latest when the packet is synced, before it is named.
constexpr size_t kPacketWriteBlock = 64 * 1024;

class BlockWriteFile : public ByteFile {
 public:
  explicit BlockWriteFile(std::unique_ptr<ByteFile> file) : file_(std::move(file)) {
    pending_.reserve(kPacketWriteBlock);
  }
  ~BlockWriteFile() override = default;  // what is not flushed is not wanted

  DosError Read(void* data, size_t n, size_t* got) override {
    *got = 0;
    const DosError rc = Flush();
    return rc != kDosOk ? rc : file_->Read(data, n, got);
  }
  DosError Write(const void* data, size_t n) override {
    if (pending_.size() + n > kPacketWriteBlock) {
      int rc = Flush();
      if (rc != kDosOk) return rc;
      if (n >= kPacketWriteBlock) return file_->Write(data, n);
    }
    pending_.append(static_cast<const char*>(data), n);
    return kDosOk;
  }
  DosError Seek(uint64_t offset) override {
    const DosError rc = Flush();
    return rc != kDosOk ? rc : file_->Seek(offset);
  }
  DosError Position(uint64_t* offset) override {
    const DosError rc = Flush();
    return rc != kDosOk ? rc : file_->Position(offset);
  }
  DosError Size(uint64_t* size) override {
    const DosError rc = Flush();
    return rc != kDosOk ? rc : file_->Size(size);
  }
  DosError Sync() override {
    const DosError rc = Flush();
    return rc != kDosOk ? rc : file_->Sync();
  }
  DosError Close() override {
    const DosError rc = Flush();
    const DosError closed = file_->Close();
    return rc != kDosOk ? rc : closed;
  }

 private:
  DosError Flush() {
    if (pending_.empty()) return kDosOk;
    int rc = file_->Write(pending_.data(), pending_.size());
    pending_.clear();
    return rc;
  }
  std::unique_ptr<ByteFile> file_;
  std::string pending_;
};

// A text field of a packed message: up to a NUL it holds, cut, then its NUL.
void AppendText(std::string& out, std::string_view text, size_t limit) {
  out.append(text.substr(0, text.find('\0')).substr(0, limit));
  out += '\0';
}

}  // namespace

OutboundPacket::~OutboundPacket() {
  if (file) (void)file->Close();  // a packet not named: its close error has no one to tell
}

void DropPacket(OutboundPacket& p) {
  if (p.file) (void)p.file->Close();  // a packet given up: its close error has no one to tell
  p.file.reset();
  p.buffer = PacketBuffer{};
  p.directory.clear();
  p.temporaryPath.clear();
  p.finalPath.clear();
  p.dateTimeValue = 0;
  p.recorded = false;
  p.header = PacketHeader{};
}

void RemoveLeftoverPackets(const GatewayConfig& config, DurableState& durable) {
  RemoveLeftoverFiles(durable, WorkingDirectory(config.outboundDirectory));
}

bool GenerujPacketHeader(OutboundPacket& p, const GatewayConfig& config, DurableState& durable,
                         std::string_view destination) {
  Trace("GenerujPacketHeader");
  if (p.file) InternalError("outbound packet already open");
  FidoAddress to = RozlozFidoAdresu(destination, config.addressDefaults);
  FidoAddress own = RozlozFidoAdresu(config.address, config.addressDefaults);
  DateTime now = Os().host().Now();

  PacketHeader h;
  h.originNode = own.node;
  h.destinationNode = to.node;
  h.year = now.year;
  SetPacketMonth(h, now.month);
  h.day = now.day;
  h.hour = now.hour;
  h.minute = now.minute;
  h.second = now.second;
  h.baud = 0;
  h.packetType = 2;
  h.originNet = own.net;
  h.destinationNet = to.net;
  SetPacketPassword(h, Cut(config.packetPassword, kPacketPasswordMax));
  h.originZone = own.zone;
  h.destinationZone = to.zone;
  h.originPoint = own.point;
  h.destinationPoint = to.point;

  p.buffer = PacketBuffer{};
  p.directory = WorkingDirectory(config.outboundDirectory);
  p.temporaryPath.clear();
  p.finalPath.clear();
  p.dateTimeValue = PackDosDateTime(now);
  p.header = h;

  // Written under a hidden name no "*.pkt" search finds; an existing file of
  // that name is never replaced.
  RemoveLeftoverPackets(config, durable);
  int rc = kDosFileExists;
  for (uint32_t n = 0; n < kNameTries && rc == kDosFileExists; ++n) {
    p.temporaryPath = TemporaryFileName(p.directory, p.dateTimeValue + n);
    rc = Os().files().Open(p.temporaryPath, OpenMode::kCreateNew, &p.file);
  }
  Diag("# " + p.temporaryPath + "  err=" + NumberText(rc));
  if (rc != kDosOk) {
    p.file.reset();
    ReportError(rc == kDosPathNotFound ? "+++ Outbound directory " + p.directory + " missing: no packet written"
                                       : "+++ Outbound packet " + p.temporaryPath + " cannot be created (error " +
                                             NumberText(rc) + "): no packet written");
    return false;
  }
  p.file = std::make_unique<BlockWriteFile>(std::move(p.file));
  uint8_t raw[kPacketHeaderSize];
  EncodePacketHeader(h, raw);
  WriteOrStop(*p.file, raw, sizeof raw);
  return true;
}

ByteFile& PacketFile(OutboundPacket& p) {
  if (!p.file) InternalError("outbound packet not open");
  return *p.file;
}

std::string PackedMessageBytes(const PackedMessageHeader& header, std::string_view toName, std::string_view fromName,
                               std::string_view subject) {
  uint8_t raw[kPackedMessageHeaderSize];
  EncodePackedMessageHeader(header, raw);
  std::string out;
  out.reserve(sizeof raw + kToNameMax + kFromNameMax + kSubjectMax + 3);
  out.assign(reinterpret_cast<const char*>(raw), sizeof raw);
  AppendText(out, toName, kToNameMax);
  AppendText(out, fromName, kFromNameMax);
  AppendText(out, subject, kSubjectMax);
  return out;
}

void WritePackedMessage(OutboundPacket& p, const PackedMessageHeader& header, std::string_view toName, std::string_view fromName,
                        std::string_view subject) {
  const std::string out = PackedMessageBytes(header, toName, fromName, subject);
  WriteOrStop(PacketFile(p), out.data(), out.size());
}

void FinishPacketFile(OutboundPacket& p) {
  ByteFile& file = PacketFile(p);
  const uint8_t terminator[2] = {0, 0};
  WriteOrStop(file, terminator, sizeof terminator);
  int rc = file.Sync();
  if (rc != kDosOk) IoErrorStop(rc);
  rc = p.file->Close();
  p.file.reset();
  if (rc != kDosOk) IoErrorStop(rc);
}

int NameFinishedPacket(const std::string& directory, const std::string& temporaryPath, uint32_t dateTimeValue,
                       std::string* finalPath) {
  return NameStagedFile(
      temporaryPath,
      [&](uint32_t n, std::string* name) {
        if (n >= kNameTries) return false;
        *name = directory + "\\" + OutboundPacketName(dateTimeValue + n);
        return true;
      },
      finalPath);
}

int FreePacketName(const std::string& directory, uint32_t dateTimeValue, std::string* path) {
  for (uint32_t n = 0; n < kNameTries; ++n) {
    *path = directory + "\\" + OutboundPacketName(dateTimeValue + n);
    uint8_t attributes = 0;
    const int rc = Os().files().GetAttributes(*path, &attributes);
    if (rc == kDosFileNotFound) return kDosOk;
    if (rc != kDosOk) return rc;
  }
  return kDosFileExists;
}

bool NamePacket(OutboundPacket& p) {
  std::string target;
  int rc = NameFinishedPacket(p.directory, p.temporaryPath, p.dateTimeValue, &target);
  if (rc != kDosOk) {
    ShowOpenError(rc, target);
    (void)Os().files().Remove(p.temporaryPath);  // its messages stay unsent and go out with the next run
    return false;
  }
  p.finalPath = target;
  rc = Os().files().SyncDirectory(p.directory);
  if (rc != kDosOk) IoErrorStop(rc);
  return true;
}

bool ClosePacket(OutboundPacket& p) {
  FinishPacketFile(p);
  return NamePacket(p);
}

}  // namespace vorlix
