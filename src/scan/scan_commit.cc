// The scan's commit record: written, taken, finished again.
#include "scan/scan_commit.h"

#include <algorithm>
#include <iterator>

#include "base/text_utils.h"
#include "durable/commit_record.h"
#include "durable/staged_files.h"
#include "packet/bso_outbound.h"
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
  SentFiles::Reader reader(sent);
  SentFiles::File file;
  for (size_t first = 0; first < sent.size(); first += kMarkedTogether) {
    files.clear();
    for (size_t i = first; i < first + kMarkedTogether && reader.Next(&file); ++i) {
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

// In a binkley-style outbound the packet's name is chosen before the record
// is written, so that a run that stops after the rename knows which file to
// list in the flow file.
struct HandOverStep {
  std::string finalPath;  // empty: bare packets, named when committed
  FlowTarget flow;
};

// Writes the record of the packet and its files line by line: a scan of a
// hundred thousand files holds no copy of it.
int WriteScanRecord(const std::string& path, const OutboundPacket& p, const HandOverStep& step,
                    const SentFiles& sent) {
  CommitRecordWriter record;
  record.Begin(path, kScanKind);
  record.Add({"K", p.directory, p.temporaryPath, HexField(p.dateTimeValue)});
  if (!step.finalPath.empty()) {
    const FlowTarget& t = step.flow;
    record.Add({"B", step.finalPath, t.zoneDirectory, t.directory, t.flowPath, t.busyPath});
  }
  for (const std::string& d : sent.directories) record.Add({"D", d});
  SentFiles::Reader reader(sent);
  for (SentFiles::File f; reader.Next(&f);) {
    record.Add({"F", HexField(f.directory), f.name, HexField(f.listedBits), HexField(f.attributes)});
  }
  return record.Finish();
}

struct RecordedPacket {
  std::string directory;
  std::string temporaryPath;
  uint32_t dateTimeValue = 0;
  HandOverStep step;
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
    if (line.size() == 6 && line[0] == "B" && i == 1) {
      packet->step.finalPath = line[1];
      packet->step.flow = FlowTarget{line[2], line[3], line[4], line[5]};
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
    sent->Add(SentFiles::File{static_cast<uint32_t>(directory), line[2], static_cast<uint32_t>(mode),
                              static_cast<uint8_t>(attributes)});
  }
  return true;
}

// Whether both files are there with the same bytes.
bool SameBytes(const std::string& one, const std::string& other) {
  uint64_t size = 0;
  uint64_t hash = 0;
  uint64_t otherSize = 0;
  uint64_t otherHash = 0;
  return HashFile(one, &size, &hash) == kDosOk && HashFile(other, &otherSize, &otherHash) == kDosOk &&
         size == otherSize && hash == otherHash;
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

// Lists the named packet in the flow file; false (with a "+++" line) when it
// is left for the next run.
bool HandOverPacket(const HandOverStep& step) {
  int error = kDosOk;
  switch (HandPacketToFlow(step.flow, step.finalPath, kBusyFlagWaitSeconds, &error)) {
    case HandOver::kDone:
      Diag("# " + step.finalPath + " listed in " + step.flow.flowPath);
      return true;
    case HandOver::kBusy:
      ReportLine("+++ " + step.flow.busyPath + " stays busy: packet " + step.finalPath + " is listed by the next run");
      return false;
    case HandOver::kError:
      break;
  }
  ReportLine("+++ Packet " + step.finalPath + " cannot be listed in " + step.flow.flowPath + " (error " +
             NumberText(error) + "): the next run lists it");
  return false;
}

std::string RecordPath(const ScanContext& c, const char* name) {
  const std::string& directory = c.durable.recordDirectory;
  return directory.empty() ? std::string() : CommitRecordPath(directory, name);
}

// The commit into a binkley-style outbound: the name chosen, the record
// written, the packet renamed, listed in the flow file and its files marked.
// Listing twice adds one line, so a record rolled forward lists it once.
bool CommitBsoPacket(ScanContext& c, const SentFiles& sent, const std::string& path) {
  OutboundPacket& p = c.packet;
  // A packet still waiting from an earlier run keeps its record (the job
  // lists it before it starts); while it waits, this one is not sent.
  CommitRecord waiting;
  int readError = kDosOk;
  if (!path.empty() && ReadCommitRecord(path, &waiting, &readError) != CommitRecordRead::kNone) {
    ReportLine("+++ Packet " + p.temporaryPath + " is not sent while an earlier one waits for its flow file");
    (void)Os().files().Remove(p.temporaryPath);
    DropPacket(p);
    return false;
  }
  HandOverStep step;
  step.flow = BsoFlowTarget(p.directory, c.config.ownAddress.zone, c.config.mailExchange, c.config.outboundFlavour);
  int rc = FreePacketName(p.directory, p.dateTimeValue, &step.finalPath);
  if (rc == kDosOk && !path.empty()) {
    rc = WriteScanRecord(path, p, step, sent);
    if (rc != kDosOk) IoErrorStop(rc);
    p.recorded = true;
  }
  if (rc == kDosOk) rc = Os().files().Rename(p.temporaryPath, step.finalPath);
  if (rc != kDosOk) {
    // Nothing of it went out: its files stay waiting.
    ShowOpenError(rc, step.finalPath);
    (void)Os().files().Remove(p.temporaryPath);
    if (!path.empty()) RemoveCommitRecord(path);
    p.recorded = false;
    return false;
  }
  p.finalPath = step.finalPath;
  rc = Os().files().SyncDirectory(p.directory);
  if (rc != kDosOk) IoErrorStop(rc);
  const bool listed = HandOverPacket(step);
  const bool marked = MarkSent(sent);
  if (listed && marked) {
    if (!path.empty()) RemoveCommitRecord(path);
    p.recorded = false;
  } else if (!marked) {
    ReportLine("+++ The files of packet " + p.finalPath + " are marked sent by the next run");
  }
  return true;
}

bool RollForwardRecord(const std::string& path) {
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
  const bool bso = !packet.step.finalPath.empty();
  if (bso ? SameBytes(packet.temporaryPath, packet.step.finalPath) : NamedByHalfARename(packet)) {
    // A rename done as link and unlink was stopped between the two: the
    // packet has its name already, and only the second name goes.
    rc = Os().files().Remove(packet.temporaryPath);
  } else if (!bso) {
    rc = NameFinishedPacket(packet.directory, packet.temporaryPath, packet.dateTimeValue, &finalPath);
  } else {
    rc = Os().files().Rename(packet.temporaryPath, packet.step.finalPath);
    // Another program took the chosen name meanwhile: the next free one.
    if (rc == kDosFileExists) {
      rc = NameFinishedPacket(packet.directory, packet.temporaryPath, packet.dateTimeValue, &packet.step.finalPath);
    }
  }
  // Gone: it was named before the run stopped.
  if (rc == kDosFileNotFound) rc = kDosOk;
  if (rc == kDosOk) rc = Os().files().SyncDirectory(packet.directory);
  if (rc != kDosOk) {
    ReportLine("+++ Packet " + packet.temporaryPath + " cannot be named (error " + NumberText(rc) + ")");
    return false;
  }
  if (!packet.step.finalPath.empty() && !HandOverPacket(packet.step)) return false;
  if (!MarkSent(sent)) return false;
  Diag("# commit record of " + packet.temporaryPath + " finished");
  RemoveCommitRecord(path);
  return true;
}

}  // namespace

namespace {

constexpr size_t kNameLengthMax = 0xFFFF;

// The name of a board's message file, eight upper-case hexadecimal digits
// and one of these extensions, is kept as its number: 5 bytes, not 13.
constexpr const char* kPackedExtensions[] = {".cnb", ".CNB"};
constexpr size_t kHexDigits = 8;
constexpr size_t kPackedNameSize = kHexDigits + 4;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits are spelt as they are
}

// 1 + the extension's index when `name` packs, with its number; else 0.
size_t PackedForm(const std::string& name, uint32_t* number) {
  if (name.size() != kPackedNameSize) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < kHexDigits; ++i) {
    const int digit = HexValue(name[i]);
    if (digit < 0) return 0;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  for (size_t e = 0; e < std::size(kPackedExtensions); ++e) {
    if (name.compare(kHexDigits, std::string::npos, kPackedExtensions[e]) == 0) {
      *number = value;
      return e + 1;
    }
  }
  return 0;
}

// Seven bits a byte, the lowest first; the top bit says another follows.
void PutVarint(std::string& bytes, uint64_t value) {
  while (value >= 0x80) {
    bytes += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
}

uint64_t GetVarint(const std::string& bytes, size_t* at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(bytes[(*at)++]);
    value |= uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

constexpr size_t kVarintMax = 10;

}  // namespace

// Per file: the directory and the listed bits as varints, the attributes,
// then either the name's form (0 for a name as it is, followed by its length
// and bytes) or 1 + the extension's index and the 4 bytes of its number.
void SentFiles::Add(const File& file) {
  const size_t length = std::min(file.name.size(), kNameLengthMax);
  const size_t most = 3 * kVarintMax + 1 + 1 + std::max<size_t>(length, 4);
  if (blocks_.empty() || blocks_.back().size() + most > blocks_.back().capacity()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockBytes, most));
  }
  std::string& block = blocks_.back();
  PutVarint(block, file.directory);
  PutVarint(block, file.listedBits);
  block += static_cast<char>(file.attributes);
  uint32_t number = 0;
  const size_t form = length == file.name.size() ? PackedForm(file.name, &number) : 0;
  block += static_cast<char>(form);
  if (form != 0) {
    for (int i = 0; i < 4; ++i) block += static_cast<char>((number >> (8 * i)) & 0xFF);
  } else {
    PutVarint(block, length);
    block.append(file.name, 0, length);
  }
  ++count_;
}

bool SentFiles::Reader::Next(File* file) {
  while (block_ < sent_.blocks_.size() && offset_ >= sent_.blocks_[block_].size()) {
    ++block_;
    offset_ = 0;
  }
  if (block_ >= sent_.blocks_.size()) return false;
  const std::string& block = sent_.blocks_[block_];
  file->directory = static_cast<uint32_t>(GetVarint(block, &offset_));
  file->listedBits = static_cast<uint32_t>(GetVarint(block, &offset_));
  file->attributes = static_cast<uint8_t>(block[offset_++]);
  const auto form = static_cast<uint8_t>(block[offset_++]);
  if (form != 0) {
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i) number |= uint32_t{static_cast<uint8_t>(block[offset_ + i])} << (8 * i);
    offset_ += 4;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    file->name.resize(kHexDigits);
    for (size_t i = 0; i < kHexDigits; ++i) file->name[i] = kDigits[(number >> (4 * (kHexDigits - 1 - i))) & 0xF];
    file->name += kPackedExtensions[form - 1];
  } else {
    const size_t length = static_cast<size_t>(GetVarint(block, &offset_));
    file->name.assign(block, offset_, length);
    offset_ += length;
  }
  return true;
}

std::string ScanRecordPath(const ScanContext& c) { return RecordPath(c, kScanRecordName); }

bool FinishWaitingPacket(ScanContext& c, const char* recordName) {
  const std::string path = RecordPath(c, recordName);
  return path.empty() || RollForwardRecord(path);
}

bool CommitScanPacket(ScanContext& c, const SentFiles& sent, const char* recordName) {
  FinishPacketFile(c.packet);
  const std::string path = RecordPath(c, recordName);
  if (c.config.outboundStyle == OutboundStyle::kBso) return CommitBsoPacket(c, sent, path);
  if (path.empty()) {
    if (!NamePacket(c.packet)) return false;
    MarkSent(sent);
    return true;
  }
  // A write error like any other: the stop removes the unnamed packet, and
  // its files stay waiting.
  int rc = WriteScanRecord(path, c.packet, HandOverStep{}, sent);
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
  // Both: a stopped NETMAIL job leaves its packet's record as a scan does.
  const std::string scan = RecordPath(c, kScanRecordName);
  const std::string netmail = RecordPath(c, kNetmailRecordName);
  if (scan.empty()) return true;
  const bool scanDone = RollForwardRecord(scan);
  return RollForwardRecord(netmail) && scanDone;
}

}  // namespace vorlix
