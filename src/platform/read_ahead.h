// Work done by background threads ahead of the caller: a scan of thousands
// of small message files then spends its time converting them, while the
// kernel lists the next boards and opens and reads the next files. All of it
// is a hint: a file system that does nothing ahead gives the same results.
#pragma once

#include <algorithm>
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
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"
#include "platform/threads.h"

namespace vorlix::host {

// Copies up to n bytes of `bytes` from *offset into data, moving *offset on:
// a read of a file whose bytes are in memory.
size_t ReadFromBytes(const std::string& bytes, uint64_t* offset, void* data, size_t n);

// The position and the open state of a file whose bytes are in memory.
class InMemoryFile : public ByteFile {
 public:
  DosError Seek(uint64_t offset) override {
    if (closed_) return kDosInvalidHandle;
    offset_ = offset;
    return kDosOk;
  }
  DosError Position(uint64_t* offset) override {
    if (closed_) return kDosInvalidHandle;
    *offset = offset_;
    return kDosOk;
  }
  DosError Close() override {
    closed_ = true;
    return kDosOk;
  }

 protected:
  uint64_t offset_ = 0;
  bool closed_ = false;
};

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
  // Up to `workers` threads of `pool` run the jobs in turn. A thread starts
  // another job only while fewer than mostJobs jobs and fewer than mostBytes
  // bytes wait to be taken; a job holds at most mostBytes. So less than
  // (workers + 1) * mostBytes is ever held.
  WorkAhead(size_t mostJobs, size_t mostBytes, size_t workers, WorkerPool* pool);
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  // What is not yet done is dropped; waits for the jobs being run.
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
  // Puts more of the pool's threads to work while jobs may run.
  void WakeWorker();
  void Work();

  WorkerPool* const pool_;
  const size_t mostJobs_;
  const size_t mostBytes_;
  const size_t workers_;
  std::mutex mutex_;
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
  size_t working_ = 0;    // pool threads given to this window (scheduled or running)
  bool callerWaiting_ = false;
  bool stopping_ = false;
};

// Reading and listing ahead over any file system: the jobs run on one pool
// of threads, through the inner file system's ReadWhole and ListWhole. A
// change made through this wrapper drops what was done ahead and not yet
// taken that the change may touch, so nothing from before the change is ever
// given: the files of the same name, and the listings whose name pattern
// matches the name changed (every listing that shows directories, and every
// listing after a rename, which may move a directory).
class ReadAheadFileSystem : public FileSystemWrapper {
 public:
  // Two readers keep ahead of the conversion, one does not quite; four
  // listers keep ahead of a scan of boards with a few messages each. Both
  // run on the shared pool.
  struct Limits {
    size_t mostFiles = 32;
    size_t mostFileBytes = size_t{2} << 20;  // a bigger file is not read ahead
    size_t readers = 2;
    size_t mostListings = 32;
    // A directory of more entries than this holds (a board of about a
    // thousand messages, whose conversion takes far longer than its listing)
    // is listed by the caller.
    size_t mostListingBytes = size_t{64} << 10;
    size_t listers = 4;
  };
  // The limits for a process that may run on `cores` cores: on two, one
  // reader and two listers leave the converting thread a core of its own
  // most of the time; more of them only take turns with it.
  static Limits LimitsFor(size_t cores);
  explicit ReadAheadFileSystem(FileSystem* inner) : ReadAheadFileSystem(inner, Limits{}) {}
  ReadAheadFileSystem(FileSystem* inner, const Limits& limits);
  ~ReadAheadFileSystem() override;

  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override;
  DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) override;
  DosError SetAttributes(const std::string& path, uint8_t attributes) override;
  DosError StageNewFile(StagedFile file) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  DosError MakeDirectory(const std::string& path) override;
  std::vector<DosError> SetAttributesOfAll(const std::vector<AttributeChange>& changes) override;
  DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  void ReadAhead(std::vector<std::string> paths, AheadList list = AheadList::kReplace) override;
  void ListAhead(std::vector<ListingRequest> searches, AheadList list = AheadList::kReplace) override;

  // Something outside the file system (a child program) may have changed
  // any file: nothing listed so far is taken.
  void ForgetListings();
  // What waits to be taken once the threads rest, for tests of the windows.
  WorkAhead::Held FilesResting() { return files_.WaitUntilResting(); }
  WorkAhead::Held ListingsResting() { return listings_.WaitUntilResting(); }

 private:
  // The caller is about to change or remove the file `path`: any listed file
  // of the same last component (any directory, ASCII case ignored) is no
  // longer read ahead.
  void ForgetFile(const std::string& path);
  // The file or directory `path` is about to be created, written, removed or
  // given other attributes: the listings that may show it are dropped. A
  // scan that writes its packet and serial counter keeps the listings of
  // the boards ahead.
  void ForgetListingsShowing(const std::string& path);
  static std::string Key(const ListingRequest& search);

  const Limits limits_;
  WorkAhead files_;
  WorkAhead listings_;
};

}  // namespace vorlix::host
