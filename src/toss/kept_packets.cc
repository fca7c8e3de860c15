// The list of kept packets already tossed.
#include "toss/kept_packets.h"

#include <algorithm>

#include "base/text_utils.h"
#include "durable/commit_record.h"
#include "durable/staged_files.h"
#include "report/output.h"
#include "toss/toss_context.h"

namespace vorlix {

namespace {

const char kKeptKind[] = "VORLIX KEPT 1";

std::string KeptRecordPath(const TossContext& t) {
  return t.durable.recordDirectory.empty() ? std::string()
                                           : CommitRecordPath(t.durable.recordDirectory, kKeptRecordName);
}

void Load(TossContext& t) {
  FilingState& f = t.filing;
  if (f.keptLoaded) return;
  f.keptLoaded = true;
  const std::string path = KeptRecordPath(t);
  if (path.empty()) return;
  CommitRecord record;
  int error = kDosOk;
  // A damaged list is as none: its packets are tossed again rather than lost.
  if (ReadReplacedRecord(path, &record, &error) != CommitRecordRead::kRead || record.kind != kKeptKind) return;
  for (const CommitLine& line : record.lines) {
    KeptPacket p;
    if (line.size() != 3 || !ReadHexField(line[1], &p.size) || !ReadHexField(line[2], &p.hash)) continue;
    p.name = line[0];
    f.kept.push_back(std::move(p));
  }
}

int Store(TossContext& t) {
  const std::string path = KeptRecordPath(t);
  if (path.empty()) return kDosOk;
  CommitRecord record;
  record.kind = kKeptKind;
  for (const KeptPacket& p : t.filing.kept) record.lines.push_back({p.name, HexField(p.size), HexField(p.hash)});
  return ReplaceCommitRecord(path, record);
}

}  // namespace

bool KeptPacketTossed(TossContext& t, const std::string& directory, const std::string& name, uint64_t size) {
  Load(t);
  for (const KeptPacket& p : t.filing.kept) {
    if (FoldedName(p.name) != FoldedName(name) || p.size != size) continue;
    uint64_t bytes = 0;
    uint64_t hash = 0;
    return HashFile(directory + "\\" + name, &bytes, &hash) == kDosOk && bytes == p.size && hash == p.hash;
  }
  return false;
}

int RememberKeptPacket(TossContext& t, const std::string& name, uint64_t size, uint64_t hash) {
  Load(t);
  std::vector<KeptPacket>& kept = t.filing.kept;
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](const KeptPacket& p) { return FoldedName(p.name) == FoldedName(name); }),
             kept.end());
  kept.push_back(KeptPacket{name, size, hash});
  return Store(t);
}

void PruneKeptPackets(TossContext& t, const std::vector<FoundFile>& found) {
  Load(t);
  std::vector<KeptPacket>& kept = t.filing.kept;
  const size_t before = kept.size();
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](const KeptPacket& p) {
                              return std::none_of(found.begin(), found.end(), [&](const FoundFile& f) {
                                return FoldedName(f.name) == FoldedName(p.name);
                              });
                            }),
             kept.end());
  if (kept.size() == before) return;
  const int rc = Store(t);
  // Only a list longer than it needs to be: reported, the toss goes on.
  if (rc != kDosOk) ReportError("+++ Kept packets list cannot be written (error " + NumberText(rc) + ")");
}

}  // namespace vorlix
