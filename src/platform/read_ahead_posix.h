// Work done by background threads ahead of the caller: a scan of thousands
// of small message files then spends its time converting them, while the
// kernel lists the next boards and opens and reads the next files.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace vorlix::posix {

// One piece of work that a background thread may do before it is asked for.
class AheadJob {
 public:
  virtual ~AheadJob() = default;
  // Runs on a background thread, with only host paths it was handed. False:
  // not done (too big, not there, anything odd), and the caller does it the
  // ordinary way, which also reports any error as usual.
  virtual bool Run(size_t mostBytes) = 0;
  // The bytes its result holds once done.
  virtual size_t HeldBytes() const = 0;
};

// Jobs the caller will ask for in the order listed.
class WorkAhead {
 public:
  struct Listed {
    std::string name;  // what the caller asks for it by
    std::unique_ptr<AheadJob> job;
  };
  // `workers` threads run the jobs in turn. A thread starts another job only
  // while fewer than mostJobs jobs and fewer than mostBytes bytes wait to be
  // taken; a job holds at most mostBytes. So less than
  // (workers + 1) * mostBytes is ever held.
  WorkAhead(size_t mostJobs, size_t mostBytes, size_t workers);
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  // What is not yet done is dropped: the process is ending.
  ~WorkAhead();

  // The jobs about to be taken, in this order; what is left of the previous
  // list is dropped.
  void Start(std::vector<Listed> jobs);
  // More jobs to be taken after those listed so far.
  void Append(std::vector<Listed> jobs);
  // The listed job `name`, done; the listed jobs before it are dropped. Null
  // when `name` is not listed, was taken already or could not be done.
  std::unique_ptr<AheadJob> Take(const std::string& name);
  // The jobs not yet taken whose name `changed` says yes to are dropped.
  void Forget(const std::function<bool(std::string_view name)>& changed);

  // What waits to be taken once the threads rest (the window is full or the
  // list is done): for tests of the window.
  struct Held {
    size_t jobs = 0;
    uint64_t bytes = 0;
  };
  Held WaitUntilResting();

 private:
  enum class State { kWaiting, kRunning, kDone, kNotDone };
  struct Entry {
    std::string name;
    std::unique_ptr<AheadJob> job;  // with the worker while it runs
    State state = State::kWaiting;
    size_t held = 0;
  };
  Entry& At(size_t i) { return entries_[i - base_]; }
  size_t End() const { return base_ + entries_.size(); }
  // Lets go of the entries before next_.
  void Compact();
  bool MayRun() const;
  bool MayResume() const;
  void Drop(Entry& entry);
  void Advance(size_t next);
  void WakeWorker();
  void Work();

  const size_t mostJobs_;
  const size_t mostBytes_;
  const size_t workers_;
  std::mutex mutex_;
  std::condition_variable room_;  // the workers wait for jobs to run
  std::condition_variable done_;  // the caller waits for a job being run
  // Entries by number: entries_[0] is entry base_. A deque, so that an entry
  // and the name index_ points into stay in place while more are appended.
  std::deque<Entry> entries_;
  size_t base_ = 0;
  std::unordered_map<std::string_view, size_t> index_;  // first entry of each name
  size_t next_ = 0;       // entries before it are taken or dropped
  size_t runNext_ = 0;    // the next entry to run (never before next_)
  size_t heldJobs_ = 0;   // entries done and not yet taken
  uint64_t heldBytes_ = 0;
  uint64_t list_ = 0;     // counts the lists, so a job of a replaced list is dropped
  size_t running_ = 0;    // jobs being run
  size_t workersWaiting_ = 0;
  bool callerWaiting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // started with the first list
};

// Files read whole ahead of their opening.
class ReadAheadFiles {
 public:
  struct Listed {
    std::string name;  // the path the caller opens it by
    std::string host;  // the host path read
  };
  using Held = WorkAhead::Held;
  // Two readers keep ahead of the conversion, one does not quite. A file
  // larger than mostBytes is not read ahead.
  explicit ReadAheadFiles(size_t mostFiles = 32, size_t mostBytes = size_t{2} << 20, size_t readers = 2)
      : work_(mostFiles, mostBytes, readers) {}

  void Start(std::vector<Listed> files) { work_.Start(Jobs(std::move(files))); }
  void Append(std::vector<Listed> files) { work_.Append(Jobs(std::move(files))); }
  // The bytes of the listed file `name` as they were read: true, and *file
  // reads them like a file opened read-only. The listed files before it are
  // dropped. False when `name` is not listed, was taken already or could not
  // be read whole: the caller opens it the ordinary way.
  bool Take(const std::string& name, std::unique_ptr<ByteFile>* file);
  // The caller is about to change or remove the file `name`: any listed file
  // of the same last component (any directory, ASCII case ignored) is no
  // longer read ahead, so that no bytes from before the change are taken.
  void Forget(const std::string& name);
  Held WaitUntilResting() { return work_.WaitUntilResting(); }

 private:
  static std::vector<WorkAhead::Listed> Jobs(std::vector<Listed> files);
  WorkAhead work_;
};

// Directory searches made ahead of their asking.
class ListAheadDirectories {
 public:
  struct Listed {
    std::string pattern;  // as the caller searches by it
    uint8_t attributeMask = 0;
    bool directoriesOnly = false;
    std::string hostDirectory;
    std::string namePattern;
  };
  // Four listers keep ahead of a scan of boards with a few messages each. A
  // directory of more entries than mostBytes holds (a board of about a
  // thousand messages, whose conversion takes far longer than its listing)
  // is listed by the caller.
  explicit ListAheadDirectories(size_t mostListings = 32, size_t mostBytes = size_t{64} << 10, size_t listers = 4)
      : work_(mostListings, mostBytes, listers) {}

  void Start(std::vector<Listed> listings) { work_.Start(Jobs(std::move(listings))); }
  void Append(std::vector<Listed> listings) { work_.Append(Jobs(std::move(listings))); }
  // True, and in *found what FindMatchingFiles gives for the search, when it
  // was listed ahead; the listed searches before it are dropped.
  bool Take(const std::string& pattern, uint8_t attributeMask, bool directoriesOnly, std::vector<FoundFile>* found);
  // The caller is about to change files: nothing listed so far is taken.
  void ForgetAll();
  WorkAhead::Held WaitUntilResting() { return work_.WaitUntilResting(); }

 private:
  static std::string Key(const std::string& pattern, uint8_t attributeMask, bool directoriesOnly);
  static std::vector<WorkAhead::Listed> Jobs(std::vector<Listed> listings);
  WorkAhead work_;
};

// The whole regular file `host` when it holds at most `most` bytes and reads
// as exactly as many bytes as its size says; false otherwise.
bool ReadWholeFile(const std::string& host, size_t most, std::unique_ptr<char[]>* bytes, size_t* size);

}  // namespace vorlix::posix
