// Files read ahead by background threads while the caller works on the ones
// before them: a scan of thousands of small message files then spends its
// time converting them, while the kernel opens and reads the next ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace vorlix::posix {

class ReadAheadFiles {
 public:
  struct Listed {
    std::string name;  // the path the caller opens it by
    std::string host;  // the host path read
  };
  // `readers` threads read the files in turn (two keep ahead of the
  // conversion, one does not quite). A thread starts reading another file
  // only while fewer than mostFiles files and fewer than mostBytes bytes wait
  // to be taken; a file larger than mostBytes is not read ahead. So less
  // than (readers + 1) * mostBytes is ever held.
  explicit ReadAheadFiles(size_t mostFiles = 32, size_t mostBytes = size_t{2} << 20, size_t readers = 2);
  ReadAheadFiles(const ReadAheadFiles&) = delete;
  ReadAheadFiles& operator=(const ReadAheadFiles&) = delete;
  // What is not yet read is dropped: the process is ending.
  ~ReadAheadFiles();

  // The files about to be taken, in this order; what is left of the previous
  // list is dropped.
  void Start(std::vector<Listed> files);
  // More files to be taken after those listed so far.
  void Append(std::vector<Listed> files);
  // The bytes of the listed file `name` as they were read: true, and *file
  // reads them like a file opened read-only. The listed files before it are
  // dropped. False when `name` is not listed, was taken already or could not
  // be read whole: the caller opens it the ordinary way, which also reports
  // any error as usual.
  bool Take(const std::string& name, std::unique_ptr<ByteFile>* file);
  // The caller is about to change or remove the file `name`: any listed file
  // of the same last component (any directory, ASCII case ignored) is no
  // longer read ahead, so that no bytes from before the change are taken.
  void Forget(const std::string& name);

  // What waits to be taken once the threads rest (the window is full or the
  // list is read): for tests of the window.
  struct Held {
    size_t files = 0;
    uint64_t bytes = 0;
  };
  Held WaitUntilResting();

 private:
  enum class State { kWaiting, kReading, kRead, kNotRead };
  struct Entry {
    Listed file;
    State state = State::kWaiting;
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };
  Entry& At(size_t i) { return entries_[i - base_]; }
  size_t End() const { return base_ + entries_.size(); }
  // Lets go of the entries before next_.
  void Compact();
  bool MayRead() const;
  bool MayResume() const;
  void Drop(Entry& entry);
  void Advance(size_t next);
  void WakeWorker();
  void Work();

  const size_t mostFiles_;
  const size_t mostBytes_;
  const size_t readers_;
  std::mutex mutex_;
  std::condition_variable room_;  // the workers wait for files to read
  std::condition_variable done_;  // the caller waits for a file being read
  // Entries by number: entries_[0] is entry base_. A deque, so that an entry
  // and the name index_ points into stay in place while more are appended.
  std::deque<Entry> entries_;
  size_t base_ = 0;
  std::unordered_map<std::string_view, size_t> index_;  // first entry of each name
  size_t next_ = 0;       // entries before it are taken or dropped
  size_t readNext_ = 0;   // the next entry to read (never before next_)
  size_t heldFiles_ = 0;  // entries read and not yet taken
  uint64_t heldBytes_ = 0;
  uint64_t list_ = 0;     // counts the lists, so a read of a replaced list is dropped
  size_t reading_ = 0;    // files being read
  size_t workersWaiting_ = 0;
  bool callerWaiting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;  // started with the first list
};

// The whole regular file `host` when it holds at most `most` bytes and reads
// as exactly as many bytes as its size says; false otherwise.
bool ReadWholeFile(const std::string& host, size_t most, std::unique_ptr<char[]>* bytes, size_t* size);

}  // namespace vorlix::posix
