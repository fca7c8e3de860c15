// Message files under temporary names until their packet is done; the sync
// round that gives them their final names.
#include "toss/durable_files.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "base/hex_text.h"
#include "base/run_state.h"
#include "durable/commit_record.h"
#include "durable/staged_files.h"
#include "netware/netware.h"
#include "platform/platform.h"
#include "report/output.h"
#include "toss/filing.h"
#include "toss/incoming.h"
#include "toss/message_writer.h"
#include "toss/packet_commit.h"
#include "toss/toss_context.h"

namespace vorlix {

namespace {

constexpr uint64_t kLastNumber = 0xFFFFFFFFu;

NumberRuns& Runs(TossContext& t, const std::string& directory, const std::string& extension) {
  FilingState& f = t.filing;
  // A message file asks several times about the same directory in a row.
  if (f.lastRuns != nullptr && f.lastRunsDirectory == directory && f.lastRunsExtension == extension) {
    return *f.lastRuns;
  }
  // A board's messages come in any order: its target knows its numbers.
  const uint32_t target = TargetOf(t, directory, extension);
  f.lastRunsDirectory = directory;
  f.lastRunsExtension = extension;
  f.lastRunsTarget = target;
  if (f.targets[target].runs != nullptr) {
    f.lastRuns = f.targets[target].runs;
    return *f.lastRuns;
  }
  const std::string key = DirectoryKey(t.durable, directory) + "|" + FoldedName(extension);
  auto known = f.taken.find(key);
  if (known != f.taken.end()) {
    f.lastRuns = &known->second;
    f.targets[target].runs = f.lastRuns;
    return known->second;
  }
  NumberRuns& runs = f.taken[key];
  f.lastRuns = &runs;
  f.targets[target].runs = &runs;
  std::vector<FoundFile> found;
  ListingRequest names{directory + "\\*" + extension, kAttrReadOnly | kAttrArchive};
  names.namesOnly = true;  // only the numbers count
  if (Os().files().Find(names, &found) == kDosOk) {
    for (const FoundFile& entry : found) {
      uint32_t number = 0;
      if (NumberOfName(entry.name, extension, &number)) runs.Take(number);
    }
  }
  return runs;
}

void RemoveAll(TossContext& t, const std::deque<PendingMessage>& batch) {
  for (const PendingMessage& m : batch) (void)Os().files().Remove(TemporaryPath(t, m));  // what stays, the next run removes
}

// The next free number of `m`'s target after `*number` was found taken.
void TakeNextNumber(TossContext& t, const PendingMessage& m, uint32_t* number) {
  const FilingTarget& target = t.filing.targets[m.target];
  TakeNumber(t, target.directory, target.extension, *number);
  const uint32_t next = *number + 1;
  const uint32_t free = FreeNumber(t, target.directory, target.extension, next);
  t.run.renamingCount = static_cast<uint16_t>(t.run.renamingCount + 1 + (free - next));
  *number = free;
  TakeNumber(t, target.directory, target.extension, free);
}

}  // namespace

// Whether `final` holds the same bytes as `temporary` (both there).
bool AlreadyLinked(const std::string& temporary, const std::string& final) {
  uint64_t size[2] = {0, 0};
  uint64_t hash[2] = {0, 0};
  if (HashFile(final, &size[0], &hash[0]) != kDosOk) return false;
  if (HashFile(temporary, &size[1], &hash[1]) != kDosOk) return false;
  return size[0] == size[1] && hash[0] == hash[1];
}

// Renames without replacing; a name that another program took meanwhile
// gives the next number, as an existing name does at creation.
bool GiveFinalName(TossContext& t, const PendingMessage& m, bool goneIsNamed) {
  const std::string temporary = TemporaryPath(t, m);
  const FilingTarget& target = t.filing.targets[m.target];
  uint32_t number = m.number;
  std::string named;
  if (goneIsNamed && AlreadyLinked(temporary, MessageFileName(target.directory, number, target.extension))) {
    // A rename done as link and unlink was stopped between the two: the
    // message has its name already, and only the second name goes.
    return Os().files().Remove(temporary) == kDosOk;
  }
  const int rc = NameStagedFile(
      temporary,
      [&](uint32_t attempt, std::string* name) {
        if (attempt > 0) TakeNextNumber(t, m, &number);
        *name = MessageFileName(target.directory, number, target.extension);
        return true;
      },
      &named);
  if (rc == kDosOk) {
    RegisterFiledMessage(t.toss);
    return true;
  }
  if (rc == kDosFileNotFound && goneIsNamed) return true;
  // Kept: the record names it, and the next run gives it its name.
  ReportFilingLine("+++ Rename error " + NumberText(rc) + ", file=" + temporary);
  return false;
}

bool NameAndSync(TossContext& t, const std::deque<PendingMessage>& batch, bool goneIsNamed, std::vector<bool>* named) {
  FilingState& f = t.filing;
  bool ok = true;
  std::vector<std::string> directories;  // in the order they were first written to
  std::set<std::string> seen;            // a big packet may fill thousands of boards
  std::vector<bool> targetSeen(f.targets.size());
  named->assign(batch.size(), false);
  for (size_t i = 0; i < batch.size(); ++i) {
    const PendingMessage& m = batch[i];
    if (!GiveFinalName(t, m, goneIsNamed)) {
      ok = false;
      continue;
    }
    (*named)[i] = true;
    if (targetSeen[m.target]) continue;
    targetSeen[m.target] = true;
    const std::string& directory = f.targets[m.target].directory;
    if (seen.insert(directory).second) directories.push_back(directory);
  }
  // One sync of each file system that holds them, where the host can.
  const std::vector<DosError> results = Os().files().SyncDirectories(directories);
  for (size_t i = 0; i < directories.size(); ++i) {
    if (results[i] != kDosOk) {
      ReportFilingLine("+++ Sync error " + NumberText(results[i]) + ", file=" + directories[i]);
      ok = false;
    }
  }
  return ok;
}

std::string MessageFileName(const std::string& directory, uint32_t number, const std::string& extension) {
  return directory + "\\" + HexLong(number) + extension;
}

std::string TemporaryPath(TossContext& t, const PendingMessage& m) {
  return TemporaryFileName(t.filing.targets[m.target].directory, m.number);
}

uint32_t TargetOf(TossContext& t, const std::string& directory, const std::string& extension) {
  FilingState& f = t.filing;
  // The file being created asked for its numbers a moment ago.
  if (f.lastRuns != nullptr && f.lastRunsDirectory == directory && f.lastRunsExtension == extension) {
    return f.lastRunsTarget;
  }
  std::string& key = f.targetKey;
  key.assign(directory).append("|").append(extension);
  auto known = f.targetIndex.find(key);
  if (known != f.targetIndex.end()) return known->second;
  const auto index = static_cast<uint32_t>(f.targets.size());
  f.targetIndex.emplace(key, index);
  f.targets.push_back(FilingTarget{directory, extension});
  return index;
}

namespace {

// Inserts before `at`, growing by a quarter, not doubling: every board's
// numbers stay in memory.
template <typename T>
void InsertSparingly(std::vector<T>& items, typename std::vector<T>::iterator at, const T& item) {
  if (items.size() == items.capacity()) {
    const auto offset = at - items.begin();
    items.reserve(items.size() + items.size() / 4 + 8);
    at = items.begin() + offset;
  }
  items.insert(at, item);
}

}  // namespace

bool NumberRuns::Holding(uint64_t number, uint64_t* last) const {
  auto single = std::lower_bound(singles_.begin(), singles_.end(), number,
                                 [](uint32_t s, uint64_t n) { return s < n; });
  if (single != singles_.end() && *single == number) {
    *last = number;
    return true;
  }
  auto after = std::upper_bound(runs_.begin(), runs_.end(), number,
                                [](uint64_t n, const Run& r) { return n < r.first; });
  if (after == runs_.begin() || std::prev(after)->last < number) return false;
  *last = std::prev(after)->last;
  return true;
}

bool NumberRuns::Taken(uint32_t number) const {
  uint64_t last = 0;
  return Holding(number, &last);
}

uint32_t NumberRuns::FirstFree(uint32_t number) const {
  uint64_t candidate = number;
  for (int round = 0; round < 2; ++round) {  // a run up to the top goes on at 0
    uint64_t last = 0;
    if (!Holding(candidate, &last)) break;
    candidate = last + 1;
    if (candidate > kLastNumber) candidate = 0;
  }
  return static_cast<uint32_t>(candidate);
}

void NumberRuns::Take(uint32_t number) {
  if (Taken(number)) return;
  const uint64_t n = number;
  auto single = std::lower_bound(singles_.begin(), singles_.end(), number);
  auto after = std::upper_bound(runs_.begin(), runs_.end(), number,
                                [](uint32_t v, const Run& r) { return v < r.first; });
  const bool singleBefore = single != singles_.begin() && uint64_t{*std::prev(single)} + 1 == n;
  const bool singleAfter = single != singles_.end() && uint64_t{*single} == n + 1;
  const bool runBefore = after != runs_.begin() && uint64_t{std::prev(after)->last} + 1 == n;
  const bool runAfter = after != runs_.end() && uint64_t{after->first} == n + 1;
  if (!singleBefore && !singleAfter && !runBefore && !runAfter) {
    InsertSparingly(singles_, single, number);
    return;
  }
  Run joined{number, number};
  if (runBefore) joined.first = std::prev(after)->first;
  if (singleBefore) joined.first = number - 1;
  if (runAfter) joined.last = after->last;
  if (singleAfter) joined.last = number + 1;
  // The singles next to it become part of the run.
  if (singleBefore) single = std::prev(single);
  singles_.erase(single, single + (singleBefore ? 1 : 0) + (singleAfter ? 1 : 0));
  if (runBefore) {
    std::prev(after)->last = joined.last;
    if (runAfter) runs_.erase(after);
  } else if (runAfter) {
    after->first = joined.first;
  } else {
    InsertSparingly(runs_, after, joined);
  }
}

bool NumberTaken(TossContext& t, const std::string& directory, const std::string& extension, uint32_t number) {
  return Runs(t, directory, extension).Taken(number);
}

uint32_t FreeNumber(TossContext& t, const std::string& directory, const std::string& extension, uint32_t number) {
  return Runs(t, directory, extension).FirstFree(number);
}

void TakeNumber(TossContext& t, const std::string& directory, const std::string& extension, uint32_t number) {
  Runs(t, directory, extension).Take(number);
}

void DropCommitting(TossContext& t) {
  FilingState& f = t.filing;
  if (f.recordDurable) return;
  Os().files().FinishSyncs();
  RemoveAll(t, f.committing);
  f.committing.clear();
}

void DiscardPendingMessages(TossContext& t) {
  FilingState& f = t.filing;
  JoinStagedMessages(t, StagedJoin::kQuiet);  // only files of ours go
  Os().files().FinishSyncs();  // nothing may still be syncing a file that goes
  RemoveAll(t, f.pending);
  f.pending.clear();
  f.notices.clear();
}

void ReportFilingLine(const std::string& line) { ReportError(line); }

bool MakeFiledMessagesDurable(TossContext& t, const PacketDisposal& disposal) {
  FilingState& f = t.filing;
  // Every file of the packet written before any is synced or named.
  JoinStagedMessages(t, StagedJoin::kStopOnError);
  // Taken out first: a stop while this runs must not come back here with the
  // same files.
  std::deque<PendingMessage> batch;
  batch.swap(f.pending);
  std::vector<PendingNotice> notices;
  notices.swap(f.notices);
  const bool refused = f.packetRefused;
  f.packetRefused = false;
  f.committing = std::move(batch);
  const std::deque<PendingMessage>& committing = f.committing;

  // Each file joined the sync round when it was complete.
  bool synced = true;
  for (const SyncFailure& failure : Os().files().FinishSyncs()) {
    const std::string temporary =
        failure.ticket < committing.size() ? TemporaryPath(t, committing[failure.ticket]) : "?";
    ReportFilingLine("+++ Sync error " + NumberText(failure.error) + ", file=" + temporary);
    synced = false;
  }
  if (!synced) {
    // The packet is kept and tossed again whole; nothing of it is half there.
    // A disk that cannot sync fails the next packets too: the run stops, as
    // on a write error.
    DropCommitting(t);
    StopRun();
  }

  const std::string record = TossRecordPath(t);
  if (!committing.empty() && !record.empty()) {
    const int rc = WriteTossRecord(t, committing, disposal);
    // A write error like any other: the stop removes the packet's files, and
    // the packet is tossed again whole.
    if (rc != kDosOk) IoErrorStop(rc);
    // From here on the packet is tossed: a stop leaves its files to the next run.
    f.recordDurable = true;
  }

  std::vector<bool> named;
  bool ok = NameAndSync(t, committing, false, &named);
  // Told only now, when the message can be found.
  for (const PendingNotice& n : notices) {
    if (named[n.message]) NotifyUser(n.user, n.text);
  }
  if (ok && !disposal.name.empty() && disposal.fate != PacketFate::kStays) {
    const DisposalResult result = DisposeOfPacket(t, disposal, false);
    f.lastDisposal = result;
    ok = result.error == kDosOk;
  }
  if (f.recordDurable) {
    if (ok) {
      RemoveCommitRecord(record);
      f.recordDurable = false;
    } else {
      // Its steps are taken again by the next run, before anything else.
      ReportFilingLine("+++ Packet " + disposal.name + " is finished by the next run");
      f.recordLeft = true;
    }
  }
  f.committing.clear();
  return ok && !refused;
}

void FinishPendingMessages(TossContext& t) {
  FilingState& f = t.filing;
  if (f.writingOpen) {
    // Half a message; its packet is tossed again. A file not yet made is
    // not looked for: the name may be someone else's.
    if (f.writingCreated) (void)Os().files().Remove(TemporaryPath(t, f.writing));
    f.writingOpen = false;
    f.writingCreated = false;
    f.writingNotice.reset();
    f.output.clear();
  }
  // A packet whose record is durable is tossed; the next run finishes it.
  if (f.recordDurable) return;
  DiscardPendingMessages(t);
  DropCommitting(t);
}

}  // namespace vorlix
