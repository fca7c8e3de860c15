// The sync round of the POSIX backend (FileSystem::SyncLater, FinishSyncs,
// SyncDirectories): per file system either one syncfs or a sync of each file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/background_syncs.h"
#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

// True for a statfs f_type whose syncfs is trusted to make every file and
// name there durable.
bool WholeSyncType(int64_t fileSystemType);

// The tickets of a round's files, kept as runs of consecutive numbers: the
// files of a round mostly come with consecutive tickets, and a round may hold
// a hundred thousand.
class TicketRuns {
 public:
  void Add(uint64_t ticket);
  bool Empty() const { return runs_.empty(); }
  void Clear() { runs_.clear(); }
  // Each ticket as often as it was added, in runs in the order added.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Run& run : runs_) {
      for (uint64_t k = 0; k < run.count; ++k) visit(run.first + k);
    }
  }

 private:
  struct Run {
    uint64_t first = 0;
    uint64_t count = 0;
  };
  std::vector<Run> runs_;
};

class SyncRound {
 public:
  SyncRound();
  ~SyncRound();
  SyncRound(const SyncRound&) = delete;
  SyncRound& operator=(const SyncRound&) = delete;

  // The complete, closed host file `host` joins the round.
  void Queue(std::string host, uint64_t ticket);
  void Fail(uint64_t ticket, DosError error);
  // A file about to be written in the host directory joins the round when
  // its file system is synced whole (true); false: it must be synced on its
  // own, and Fail tells when that failed.
  bool QueueWhole(const std::string& hostDirectory, uint64_t ticket);
  // Every file of the round durable; the failures by ticket.
  std::vector<SyncFailure> Finish();
  // The entries of each host directory durable (`mapped`: the error of
  // mapping each, kept as its result); one syncfs per file system.
  std::vector<DosError> SyncDirectories(const std::vector<std::string>& hostDirectories,
                                        const std::vector<DosError>& mapped);

 private:
  struct WholeSystem {
    dev_t device = 0;
    int fd = -1;         // a directory of it, open for the run
    TicketRuns tickets;  // of the files in this round
  };
  // Index into systems_ of the file system holding the host directory; -1:
  // its files are synced one by one.
  int SystemOf(const std::string& hostDirectory);
  DosError SyncSystem(size_t index);

  const bool syncfsReports_;
  std::unordered_map<std::string, int> directories_;
  std::unordered_map<dev_t, int> devices_;  // index into systems_, or -1
  std::vector<WholeSystem> systems_;
  host::BackgroundSyncs fallback_{SyncHostFile};
};

}  // namespace vorlix::posix
