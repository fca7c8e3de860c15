// Read-ahead of the POSIX backend: only the worker thread reads, and only
// host paths it was handed; the path mapping stays on the caller's thread.
#include "platform/read_ahead_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_backend.h"

namespace vorlix::posix {

namespace {

// A file read ahead, as if opened read-only: its bytes are in memory.
class ReadAheadFile : public ByteFile {
 public:
  ReadAheadFile(std::unique_ptr<char[]> bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}

  int Read(void* data, size_t n, size_t* got) override {
    *got = 0;
    if (closed_) return kDosInvalidHandle;
    if (offset_ < size_) {
      *got = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset_));
      std::memcpy(data, bytes_.get() + offset_, *got);
      offset_ += *got;
    }
    return kDosOk;
  }
  // As a write through a read-only descriptor fails.
  int Write(const void* /*data*/, size_t /*n*/) override {
    return closed_ ? kDosInvalidHandle : DosError(EBADF, IoStep::kWrite);
  }
  int Seek(uint64_t offset) override {
    if (closed_) return kDosInvalidHandle;
    offset_ = offset;
    return kDosOk;
  }
  int Position(uint64_t* offset) override {
    if (closed_) return kDosInvalidHandle;
    *offset = offset_;
    return kDosOk;
  }
  int Size(uint64_t* size) override {
    if (closed_) return kDosInvalidHandle;
    *size = size_;
    return kDosOk;
  }
  int Sync() override { return closed_ ? kDosInvalidHandle : kDosOk; }  // nothing was written
  int Close() override {
    closed_ = true;
    bytes_.reset();
    return kDosOk;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
  uint64_t offset_ = 0;
  bool closed_ = false;
};

std::string_view LastComponent(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

bool ReadWholeFile(const std::string& host, size_t most, std::unique_ptr<char[]>* bytes, size_t* size) {
  // Never waits for the writer of a FIFO: what is not a regular file is left
  // to the ordinary open.
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
               static_cast<uint64_t>(st.st_size) <= most;
  if (whole) {
    const size_t expected = static_cast<size_t>(st.st_size);
    // Reads stop at the size, as those of an ordinary open do. Room for one
    // byte more: a file that grew, or whose size is no guide (/proc), is
    // left to the ordinary open.
    auto buffer = std::make_unique_for_overwrite<char[]>(expected + 1);
    size_t got = 0;
    for (;;) {
      const ssize_t r = ::read(fd, buffer.get() + got, expected + 1 - got);
      if (r < 0 && errno == EINTR) continue;
      whole = r >= 0;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
      if (got >= expected) break;
    }
    whole = whole && got == expected;
    if (whole) {
      *bytes = std::move(buffer);
      *size = expected;
    }
  }
  ::close(fd);
  return whole;
}

ReadAheadFiles::ReadAheadFiles(size_t mostFiles, size_t mostBytes, size_t readers)
    : mostFiles_(std::max<size_t>(mostFiles, 1)), mostBytes_(mostBytes), readers_(std::max<size_t>(readers, 1)) {}

ReadAheadFiles::~ReadAheadFiles() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ReadAheadFiles::Start(std::vector<Listed> files) {
  std::deque<Entry> entries;
  std::unordered_map<std::string_view, size_t> index;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.swap(entries);
    index_.swap(index);
    ++list_;
    base_ = 0;
    next_ = 0;
    readNext_ = 0;
    heldFiles_ = 0;
    heldBytes_ = 0;
  }
  // The previous list and its bytes go here, outside the lock.
  index.clear();
  entries.clear();
  Append(std::move(files));
}

void ReadAheadFiles::Append(std::vector<Listed> files) {
  if (files.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Compact();
  for (Listed& file : files) {
    entries_.emplace_back();
    entries_.back().file = std::move(file);
    index_.emplace(entries_.back().file.name, End() - 1);  // a name listed twice is read ahead once
  }
  while (workers_.size() < readers_) workers_.emplace_back(&ReadAheadFiles::Work, this);
  WakeWorker();
}

void ReadAheadFiles::Compact() {
  while (base_ < next_ && !entries_.empty()) {
    Entry& gone = entries_.front();
    const auto found = index_.find(gone.file.name);
    if (found != index_.end() && found->second == base_) index_.erase(found);
    entries_.pop_front();
    ++base_;
  }
}

bool ReadAheadFiles::Take(const std::string& name, std::unique_ptr<ByteFile>* file) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (next_ >= End()) return false;
  size_t at = next_;
  if (At(at).file.name != name) {
    const auto found = index_.find(name);
    if (found == index_.end() || found->second < next_) return false;
    at = found->second;
  }
  Advance(at);
  Entry& entry = At(at);  // stays in place: only the caller compacts or replaces the list
  if (entry.state == State::kReading) {
    callerWaiting_ = true;
    done_.wait(lock, [&entry] { return entry.state != State::kReading; });
    callerWaiting_ = false;
  }
  const bool read = entry.state == State::kRead;
  std::unique_ptr<char[]> bytes = std::move(entry.bytes);
  const size_t size = entry.size;
  if (read) {
    --heldFiles_;
    heldBytes_ -= size;
  }
  // A file the worker has not reached yet is read by the caller, which is as
  // quick as waiting for it.
  entry.state = State::kNotRead;
  Advance(at + 1);
  WakeWorker();
  lock.unlock();
  if (read) *file = std::make_unique<ReadAheadFile>(std::move(bytes), size);
  return read;
}

void ReadAheadFiles::Forget(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string_view last = LastComponent(name);
  // Files not read yet are marked too: the change may come after the worker
  // reached them.
  for (size_t i = next_; i < End(); ++i) {
    if (SameFolded(LastComponent(At(i).file.name), last)) Drop(At(i));
  }
  WakeWorker();
}

ReadAheadFiles::Held ReadAheadFiles::WaitUntilResting() {
  std::unique_lock<std::mutex> lock(mutex_);
  callerWaiting_ = true;
  // A waiting worker wakes only to read.
  done_.wait(lock, [this] {
    return reading_ == 0 && (!MayRead() || (workersWaiting_ == workers_.size() && !MayResume()));
  });
  callerWaiting_ = false;
  return Held{heldFiles_, heldBytes_};
}

bool ReadAheadFiles::MayRead() const {
  return readNext_ < End() && readNext_ - next_ < mostFiles_ && heldBytes_ < mostBytes_;
}

// Once stopped by a full window the workers wait until half of it is free,
// so that they wake once for many files rather than for each.
bool ReadAheadFiles::MayResume() const {
  return readNext_ < End() && readNext_ - next_ <= mostFiles_ / 2 && heldBytes_ <= mostBytes_ / 2;
}

void ReadAheadFiles::Drop(Entry& entry) {
  if (entry.state == State::kRead) {
    --heldFiles_;
    heldBytes_ -= entry.size;
    entry.bytes.reset();
  }
  // A file being read: its worker leaves the bytes.
  entry.state = State::kNotRead;
}

void ReadAheadFiles::Advance(size_t next) {
  for (size_t i = next_; i < next; ++i) Drop(At(i));
  next_ = next;
  readNext_ = std::max(readNext_, next_);
}

void ReadAheadFiles::WakeWorker() {
  if (workersWaiting_ > 0 && MayResume()) room_.notify_all();
}

void ReadAheadFiles::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!MayRead()) {
      ++workersWaiting_;
      if (callerWaiting_) done_.notify_one();  // WaitUntilResting
      room_.wait(lock, [this] { return stopping_ || MayResume(); });
      --workersWaiting_;
      continue;
    }
    const size_t at = readNext_++;
    Entry& listed = At(at);
    if (listed.state != State::kWaiting) continue;  // forgotten
    listed.state = State::kReading;
    const std::string host = std::move(listed.file.host);
    const uint64_t list = list_;
    ++reading_;
    lock.unlock();
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    const bool read = ReadWholeFile(host, mostBytes_, &bytes, &size);
    lock.lock();
    --reading_;
    if (callerWaiting_) done_.notify_one();
    // The list may have been replaced or compacted, or the file taken,
    // dropped or forgotten meanwhile.
    if (list != list_ || at < base_ || At(at).state != State::kReading) continue;
    Entry& entry = At(at);
    entry.state = read ? State::kRead : State::kNotRead;
    if (read) {
      entry.bytes = std::move(bytes);
      entry.size = size;
      ++heldFiles_;
      heldBytes_ += size;
    }
  }
}

}  // namespace vorlix::posix
