// The toss's commit record: written, taken step by step, finished again.
#include "toss/packet_commit.h"

#include <unordered_map>
#include <vector>

#include "base/text_utils.h"
#include "durable/commit_record.h"
#include "durable/staged_files.h"
#include "platform/platform.h"
#include "report/output.h"
#include "toss/kept_packets.h"
#include "toss/toss_context.h"

namespace vorlix {

namespace {

const char kTossKind[] = "VORLIX TOSS 1";
// Names tried, in order, for a packet set aside: NAME.bad, NAME.b01 .. NAME.b99.
constexpr int kBadNameTries = 100;

std::string BaseName(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool ReadNumberField(const std::string& text, uint64_t* value) { return ReadHexField(text, value); }

// The record's lines back into files and a disposal; false when a line does
// not parse (the record is then damaged).
bool ParseTossRecord(TossContext& t, const CommitRecord& record, std::deque<PendingMessage>* batch, PacketDisposal* disposal) {
  if (record.kind != kTossKind) return false;
  std::vector<uint32_t> targets;  // record index -> FilingState index
  for (const CommitLine& line : record.lines) {
    if (line.empty()) return false;
    if (line[0] == "T" && line.size() == 3) {
      targets.push_back(TargetOf(t, line[1], line[2]));
    } else if (line[0] == "M" && line.size() == 3) {
      uint64_t target = 0;
      uint64_t number = 0;
      if (!ReadNumberField(line[1], &target) || !ReadNumberField(line[2], &number)) return false;
      if (target >= targets.size() || number > 0xFFFFFFFFu) return false;
      batch->push_back(PendingMessage{targets[target], static_cast<uint32_t>(number)});
    } else if (line[0] == "P" && line.size() == 6 && line[1].size() == 1) {
      const char fate = line[1][0];
      if (fate != 'N' && fate != 'D' && fate != 'B' && fate != 'K') return false;
      disposal->fate = static_cast<PacketFate>(fate);
      disposal->directory = line[2];
      disposal->name = line[3];
      if (!ReadNumberField(line[4], &disposal->size) || !ReadNumberField(line[5], &disposal->hash)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Whether the packet there is still the one that was tossed.
bool SamePacket(const PacketDisposal& disposal) {
  uint64_t size = 0;
  uint64_t hash = 0;
  if (HashFile(disposal.directory + "\\" + disposal.name, &size, &hash) != kDosOk) return false;
  return size == disposal.size && hash == disposal.hash;
}

}  // namespace

std::string TossRecordPath(const TossContext& t) {
  const std::string& directory = t.durable.recordDirectory;
  return directory.empty() ? std::string() : CommitRecordPath(directory, kTossRecordName);
}

int WriteTossRecord(TossContext& t, const std::deque<PendingMessage>& batch, const PacketDisposal& disposal) {
  const FilingState& f = t.filing;
  // Line by line as the files come: a packet of a hundred thousand messages
  // holds no copy of its record in memory.
  CommitRecordWriter record;
  record.Begin(TossRecordPath(t), kTossKind);
  std::unordered_map<uint32_t, uint32_t> recorded;  // FilingState target -> record index
  for (const PendingMessage& m : batch) {
    auto [it, added] = recorded.try_emplace(m.target, static_cast<uint32_t>(recorded.size()));
    if (added) record.Add({"T", f.targets[m.target].directory, f.targets[m.target].extension});
    record.Add({"M", HexField(it->second), HexField(m.number)});
  }
  if (!disposal.name.empty()) {
    record.Add({"P", std::string(1, static_cast<char>(disposal.fate)), disposal.directory, disposal.name,
                HexField(disposal.size), HexField(disposal.hash)});
  }
  return record.Finish();
}

DosError SetPacketAside(const std::string& directory, const std::string& name, std::string* badName) {
  const std::string base = BaseName(name);
  DosError rc = kDosFileExists;
  for (int n = 0; n < kBadNameTries && rc == kDosFileExists; ++n) {
    *badName = base + (n == 0 ? std::string(".bad") : ".b" + TwoDigitText(static_cast<unsigned>(n)));
    rc = Os().files().Rename(directory + "\\" + name, directory + "\\" + *badName);
  }
  return rc;
}

DisposalResult DisposeOfPacket(TossContext& t, const PacketDisposal& disposal, bool verify) {
  DisposalResult result;
  if (disposal.name.empty() || disposal.fate == PacketFate::kStays) return result;
  if (verify && !SamePacket(disposal)) {
    result.skipped = true;  // gone already, or another packet took its name
    return result;
  }
  if (disposal.fate == PacketFate::kKeep) {
    result.error = RememberKeptPacket(t, disposal.name, disposal.size, disposal.hash);
    return result;
  }
  const std::string path = disposal.directory + "\\" + disposal.name;
  result.error = disposal.fate == PacketFate::kDelete ? Os().files().Remove(path)
                                                      : SetPacketAside(disposal.directory, disposal.name, &result.badName);
  if (result.error == kDosFileNotFound && verify) {
    result.error = kDosOk;
    result.skipped = true;
  }
  // Durable before the record goes: a packet that came back would be tossed twice.
  if (result.error == kDosOk && !result.skipped) result.error = Os().files().SyncDirectory(disposal.directory);
  return result;
}

bool RollForwardToss(TossContext& t) {
  const std::string path = TossRecordPath(t);
  if (path.empty()) return true;
  CommitRecord record;
  int error = kDosOk;
  const CommitRecordRead read = ReadCommitRecord(path, &record, &error);
  if (read == CommitRecordRead::kNone) return true;
  if (read == CommitRecordRead::kError) {
    ReportFilingLine("+++ Commit record cannot be read (error " + NumberText(error) + "), file=" + path);
    t.filing.recordLeft = true;
    return false;
  }
  std::deque<PendingMessage> batch;
  PacketDisposal disposal;
  if (read == CommitRecordRead::kDamaged || !ParseTossRecord(t, record, &batch, &disposal)) {
    const int rc = SetAsideCommitRecord(path);
    ReportFilingLine("+++ Commit record damaged, set aside (error " + NumberText(rc) + "), file=" + path);
    return rc == kDosOk;
  }
  std::vector<bool> named;
  bool ok = NameAndSync(t, batch, true, &named);
  if (ok) {
    const DisposalResult result = DisposeOfPacket(t, disposal, true);
    ok = result.error == kDosOk;
    if (!ok) {
      ReportFilingLine("+++ Packet " + disposal.name + " cannot be disposed of (error " + NumberText(result.error) + ")");
    } else if (!result.badName.empty()) {
      ReportFilingLine("+++ Packet " + disposal.name + " renamed to " + result.badName);
    }
  }
  if (!ok) {
    t.filing.recordLeft = true;
    return false;
  }
  Diag("# commit record of " + disposal.name + " finished");
  RemoveCommitRecord(path);
  return true;
}

}  // namespace vorlix
