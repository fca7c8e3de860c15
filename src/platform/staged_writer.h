// Whole small files written by a few background threads while the caller
// goes on: a toss then converts the next message while the kernel creates
// and writes the last ones. The bytes waiting are bounded, so memory stays
// flat however many files a run writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vorlix::host {

// One file to write: what the caller handed over and what it mapped.
struct StagedWrite {
  StagedFile file;
  std::string host;        // where the write function creates it
  bool syncAlone = false;  // synced on its own before it is closed (no whole sync covers it)
};

// How one write went.
struct StagedOutcome {
  DosError error = kDosOk;  // of creating, writing or closing; kDosFileExists: nothing was made
  bool created = false;     // the error came after the file was created (it is gone again)
  DosError attributesError = kDosOk;
  DosError syncError = kDosOk;  // of the sync of a file synced alone
  bool Ok() const { return error == kDosOk && attributesError == kDosOk && syncError == kDosOk; }
};

// A write that did not simply go well, with what it was handed.
struct StagedResult {
  StagedWrite write;
  StagedOutcome outcome;
};

class StagedWriter {
 public:
  // Runs on the workers (or on the caller): creates, writes, closes.
  using WriteFunction = std::function<StagedOutcome(const StagedWrite& write)>;
  // `workers`: pool threads given to the writes (0: every write on the
  // caller's thread); `mostBytes`: the bytes that may wait at once.
  StagedWriter(WriteFunction write, size_t workers, size_t mostBytes);
  StagedWriter(const StagedWriter&) = delete;
  StagedWriter& operator=(const StagedWriter&) = delete;
  // Writes not yet started are dropped (the process is ending: nothing of
  // theirs is named); waits for those being done.
  ~StagedWriter();

  // Queues the write. With the queue full the caller does the oldest write
  // itself. kDosOk, or the first error other than a taken name since the
  // last Join.
  DosError Stage(StagedWrite write);
  // A write that failed before it was handed over (its path).
  void Fail(StagedWrite write, const StagedOutcome& outcome);
  // Waits for every write; those that did not go well, in the order staged.
  std::vector<StagedResult> Join();

 private:
  struct Job {
    StagedWrite write;
    uint64_t order = 0;
  };
  struct Done {
    uint64_t order = 0;
    StagedResult result;
  };
  // Runs `job` outside the lock and records its outcome; the lock is held
  // again on return.
  void Run(Job job, std::unique_lock<std::mutex>& lock);
  void Work();

  const WriteFunction write_;
  const size_t workers_;
  const size_t mostBytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  size_t queuedBytes_ = 0;
  uint64_t staged_ = 0;   // writes so far, for the order of the results
  size_t busy_ = 0;       // writes taken from the queue and not done
  size_t scheduled_ = 0;  // pool jobs taking writes, scheduled or running
  bool stopping_ = false;
  DosError firstError_ = kDosOk;
  std::vector<Done> failed_;
};

}  // namespace vorlix::host
