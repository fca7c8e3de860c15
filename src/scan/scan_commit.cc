// The scan's commit record: written, taken, finished again.
#include "scan/scan_commit.h"

#include "base/text_utils.h"
#include "durable/commit_record.h"
#include "durable/staged_files.h"
#include "packet/packet_format.h"
#include "packet/packet_writer.h"
#include "platform/platform.h"
#include "report/output.h"
#include "scan/scan.h"

namespace vorlix {

namespace {

const char kScanKind[] = "VORLIX SCAN 1";

void ReportLine(const std::string& line) { ReportError(line); }

// The files of a packet that got its final name are sent: their archive
// attribute is cleared so that the next SCAN passes them over, and the change
// is synced before the record goes.
bool MarkSent(const SentFiles& sent) {
  // A few thousand at a time: the paths of a big scan are not held at once.
  constexpr size_t kMarkedTogether = 4096;
  std::vector<AttributeChange> files;
  uint64_t ticket = 0;
  for (size_t first = 0; first < sent.files.size(); first += kMarkedTogether) {
    files.clear();
    for (size_t i = first; i < sent.files.size() && i < first + kMarkedTogether; ++i) {
      const SentFiles::File& file = sent.files[i];
      files.push_back(AttributeChange{sent.directories[file.directory] + file.name,
                                      static_cast<uint8_t>(file.attributes & kAttrReadOnly), file.listedBits});
    }
    const std::vector<DosError> results = Os().files().SetAttributesOfAll(files);
    for (size_t k = 0; k < files.size(); ++k) {
      if (results[k] == kDosOk) {
        Os().files().SyncLater(files[k].path, ticket++);
      } else if (results[k] != kDosFileNotFound) {
        // A file its author deleted meanwhile needs no mark.
        ShowOpenError(results[k], files[k].path);
      }
    }
  }
  bool ok = true;
  for (const SyncFailure& failure : Os().files().FinishSyncs()) {
    // A file deleted meanwhile has no mark to keep.
    if (failure.error == kDosFileNotFound) continue;
    ReportLine("+++ Sync error " + NumberText(failure.error) + " of a file marked sent");
    ok = false;
  }
  return ok;
}

CommitRecord ScanRecord(const OutboundPacket& p, const SentFiles& sent) {
  CommitRecord record;
  record.kind = kScanKind;
  record.lines.push_back({"K", p.directory, p.temporaryPath, HexField(p.dateTimeValue)});
  for (const std::string& d : sent.directories) record.lines.push_back({"D", d});
  for (const SentFiles::File& f : sent.files) {
    record.lines.push_back({"F", HexField(f.directory), f.name, HexField(f.listedBits), HexField(f.attributes)});
  }
  return record;
}

struct RecordedPacket {
  std::string directory;
  std::string temporaryPath;
  uint32_t dateTimeValue = 0;
};

bool ParseScanRecord(const CommitRecord& record, RecordedPacket* packet, SentFiles* sent) {
  if (record.kind != kScanKind || record.lines.empty()) return false;
  const CommitLine& k = record.lines.front();
  uint64_t value = 0;
  if (k.size() != 4 || k[0] != "K" || !ReadHexField(k[3], &value) || value > 0xFFFFFFFFu) return false;
  packet->directory = k[1];
  packet->temporaryPath = k[2];
  packet->dateTimeValue = static_cast<uint32_t>(value);
  for (size_t i = 1; i < record.lines.size(); ++i) {
    const CommitLine& line = record.lines[i];
    if (line.size() == 2 && line[0] == "D") {
      sent->directories.push_back(line[1]);
      continue;
    }
    uint64_t directory = 0;
    uint64_t mode = 0;
    uint64_t attributes = 0;
    if (line.size() != 5 || line[0] != "F" || !ReadHexField(line[1], &directory) || !ReadHexField(line[3], &mode) ||
        !ReadHexField(line[4], &attributes) || directory >= sent->directories.size() || mode > 0xFFFFFFFFu ||
        attributes > 0xFF) {
      return false;
    }
    sent->files.push_back(SentFiles::File{static_cast<uint32_t>(directory), line[2], static_cast<uint32_t>(mode),
                                          static_cast<uint8_t>(attributes)});
  }
  return true;
}

// Whether one of the packet names taken from its date-time on holds the
// same bytes as the temporary packet (which is still there).
bool NamedByHalfARename(const RecordedPacket& packet) {
  uint64_t size = 0;
  uint64_t hash = 0;
  if (HashFile(packet.temporaryPath, &size, &hash) != kDosOk) return false;
  // The rename took the first free name, so the names up to the first free
  // one now are all it can have taken.
  constexpr uint32_t kNamesLooked = 1000;  // as many as the naming tries
  for (uint32_t n = 0; n < kNamesLooked; ++n) {
    uint64_t otherSize = 0;
    uint64_t otherHash = 0;
    const std::string name = packet.directory + "\\" + OutboundPacketName(packet.dateTimeValue + n);
    if (HashFile(name, &otherSize, &otherHash) != kDosOk) return false;
    if (otherSize == size && otherHash == hash) return true;
  }
  return false;
}

}  // namespace

std::string ScanRecordPath(const ScanContext& c) {
  const std::string& directory = c.durable.recordDirectory;
  return directory.empty() ? std::string() : CommitRecordPath(directory, kScanRecordName);
}

bool CommitScanPacket(ScanContext& c, const SentFiles& sent) {
  FinishPacketFile(c.packet);
  const std::string path = ScanRecordPath(c);
  if (path.empty()) {
    if (!NamePacket(c.packet)) return false;
    MarkSent(sent);
    return true;
  }
  // A write error like any other: the stop removes the unnamed packet, and
  // its files stay waiting.
  int rc = WriteCommitRecord(path, ScanRecord(c.packet, sent));
  if (rc != kDosOk) IoErrorStop(rc);
  // The packet is sent from here on: a stop leaves the rest to the next run.
  c.packet.recorded = true;
  if (!NamePacket(c.packet)) {
    // Not named: nothing of it went out, and the record must not name it later.
    RemoveCommitRecord(path);
    c.packet.recorded = false;
    return false;
  }
  if (MarkSent(sent)) {
    RemoveCommitRecord(path);
    c.packet.recorded = false;
  } else {
    ReportLine("+++ The files of packet " + c.packet.finalPath + " are marked sent by the next run");
  }
  return true;
}

void DropUnsentPacket(ScanContext& c) {
  OutboundPacket& p = c.packet;
  if (p.recorded || p.temporaryPath.empty() || !p.finalPath.empty()) return;
  const std::string path = p.temporaryPath;
  DropPacket(p);
  (void)Os().files().Remove(path);  // a leftover the next run removes
}

bool RollForwardScan(ScanContext& c) {
  const std::string path = ScanRecordPath(c);
  if (path.empty()) return true;
  CommitRecord record;
  int error = kDosOk;
  const CommitRecordRead read = ReadCommitRecord(path, &record, &error);
  if (read == CommitRecordRead::kNone) return true;
  if (read == CommitRecordRead::kError) {
    ReportLine("+++ Commit record cannot be read (error " + NumberText(error) + "), file=" + path);
    return false;
  }
  RecordedPacket packet;
  SentFiles sent;
  if (read == CommitRecordRead::kDamaged || !ParseScanRecord(record, &packet, &sent)) {
    const int rc = SetAsideCommitRecord(path);
    ReportLine("+++ Commit record damaged, set aside (error " + NumberText(rc) + "), file=" + path);
    return rc == kDosOk;
  }
  std::string finalPath;
  int rc = kDosOk;
  if (NamedByHalfARename(packet)) {
    // A rename done as link and unlink was stopped between the two: the
    // packet has its name already, and only the second name goes.
    rc = Os().files().Remove(packet.temporaryPath);
  } else {
    rc = NameFinishedPacket(packet.directory, packet.temporaryPath, packet.dateTimeValue, &finalPath);
  }
  // Gone: it was named before the run stopped.
  if (rc == kDosFileNotFound) rc = kDosOk;
  if (rc == kDosOk) rc = Os().files().SyncDirectory(packet.directory);
  if (rc != kDosOk) {
    ReportLine("+++ Packet " + packet.temporaryPath + " cannot be named (error " + NumberText(rc) + ")");
    return false;
  }
  if (!MarkSent(sent)) return false;
  Diag("# commit record of " + packet.temporaryPath + " finished");
  RemoveCommitRecord(path);
  return true;
}

}  // namespace vorlix
