// Syncs of closed files, done on the shared pool while the caller writes
// the next files: a long run of message files reaches the disk during the
// toss instead of after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <functional>

#include "platform/file_system.h"

namespace vorlix::host {

class BackgroundSyncs {
 public:
  // Syncs a file by what Queue was given for it; runs on the workers.
  using SyncFunction = std::function<DosError(const std::string& handle)>;
  explicit BackgroundSyncs(SyncFunction sync) : sync_(std::move(sync)) {}
  BackgroundSyncs(const BackgroundSyncs&) = delete;
  BackgroundSyncs& operator=(const BackgroundSyncs&) = delete;
  // Queued syncs that have not started are dropped: the process is ending.
  ~BackgroundSyncs();

  // Queues a sync of the file that `host` names for the sync function; waits while many are queued, so
  // that the queue stays small however many files a run writes.
  void Queue(std::string host, uint64_t ticket);
  // A file that could not be queued (its path did not map): reported by Finish.
  void Fail(uint64_t ticket, DosError error);
  // Waits until every queued sync is done; the failures in queue order.
  std::vector<SyncFailure> Finish();

 private:
  struct Job {
    std::string host;
    uint64_t ticket = 0;
    uint64_t order = 0;  // of queueing, for the order of the failures
  };
  struct Failure {
    uint64_t order = 0;
    SyncFailure failure;
  };
  void Work();

  const SyncFunction sync_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  uint64_t queued_ = 0;  // jobs and failed paths so far
  std::vector<Failure> failures_;
  size_t busyCount_ = 0;  // jobs taken from the queue and not done
  size_t workers_ = 0;    // pool jobs taking syncs from the queue, scheduled or running
};

}  // namespace vorlix::host
