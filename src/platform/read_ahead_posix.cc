// Work ahead of the POSIX backend: only the worker threads touch the disk,
// and only by host paths they were handed; the path mapping stays on the
// caller's thread.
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

WorkAhead::WorkAhead(size_t mostJobs, size_t mostBytes, size_t workers)
    : mostJobs_(std::max<size_t>(mostJobs, 1)), mostBytes_(mostBytes), workers_(std::max<size_t>(workers, 1)) {}

WorkAhead::~WorkAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : threads_) worker.join();
}

void WorkAhead::Start(std::vector<Listed> jobs) {
  std::deque<Entry> entries;
  std::unordered_map<std::string_view, size_t> index;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.swap(entries);
    index_.swap(index);
    ++list_;
    base_ = 0;
    next_ = 0;
    runNext_ = 0;
    heldJobs_ = 0;
    heldBytes_ = 0;
  }
  // The previous list and its results go here, outside the lock.
  index.clear();
  entries.clear();
  Append(std::move(jobs));
}

void WorkAhead::Append(std::vector<Listed> jobs) {
  if (jobs.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Compact();
  for (Listed& listed : jobs) {
    entries_.emplace_back();
    entries_.back().name = std::move(listed.name);
    entries_.back().job = std::move(listed.job);
    index_.emplace(entries_.back().name, End() - 1);  // a name listed twice is done once
  }
  while (threads_.size() < workers_) threads_.emplace_back(&WorkAhead::Work, this);
  WakeWorker();
}

void WorkAhead::Compact() {
  while (base_ < next_ && !entries_.empty()) {
    Entry& gone = entries_.front();
    const auto found = index_.find(gone.name);
    if (found != index_.end() && found->second == base_) index_.erase(found);
    entries_.pop_front();
    ++base_;
  }
}

std::unique_ptr<AheadJob> WorkAhead::Take(const std::string& name) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (next_ >= End()) return nullptr;
  size_t at = next_;
  if (At(at).name != name) {
    const auto found = index_.find(name);
    if (found == index_.end() || found->second < next_) return nullptr;
    at = found->second;
  }
  Advance(at);
  Entry& entry = At(at);  // stays in place: only the caller compacts or replaces the list
  if (entry.state == State::kRunning) {
    callerWaiting_ = true;
    done_.wait(lock, [&entry] { return entry.state != State::kRunning; });
    callerWaiting_ = false;
  }
  const bool done = entry.state == State::kDone;
  std::unique_ptr<AheadJob> job = std::move(entry.job);
  if (done) {
    --heldJobs_;
    heldBytes_ -= entry.held;
  }
  // A job the workers have not reached yet is done by the caller, which is
  // as quick as waiting for it.
  entry.state = State::kNotDone;
  Advance(at + 1);
  WakeWorker();
  lock.unlock();
  if (!done) job.reset();
  return job;
}

void WorkAhead::Forget(const std::function<bool(std::string_view name)>& changed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Jobs not run yet are dropped too: the change may come after a worker
  // reached them.
  for (size_t i = next_; i < End(); ++i) {
    if (At(i).state != State::kNotDone && changed(At(i).name)) Drop(At(i));
  }
  WakeWorker();
}

WorkAhead::Held WorkAhead::WaitUntilResting() {
  std::unique_lock<std::mutex> lock(mutex_);
  callerWaiting_ = true;
  // A waiting worker wakes only to run a job.
  done_.wait(lock, [this] {
    return running_ == 0 && (!MayRun() || (workersWaiting_ == threads_.size() && !MayResume()));
  });
  callerWaiting_ = false;
  return Held{heldJobs_, heldBytes_};
}

bool WorkAhead::MayRun() const {
  return runNext_ < End() && runNext_ - next_ < mostJobs_ && heldBytes_ < mostBytes_;
}

// Once stopped by a full window the workers wait until half of it is free,
// so that they wake once for many jobs rather than for each.
bool WorkAhead::MayResume() const {
  return runNext_ < End() && runNext_ - next_ <= mostJobs_ / 2 && heldBytes_ <= mostBytes_ / 2;
}

void WorkAhead::Drop(Entry& entry) {
  if (entry.state == State::kDone) {
    --heldJobs_;
    heldBytes_ -= entry.held;
  }
  // A job being run: its worker lets go of it.
  entry.job.reset();
  entry.state = State::kNotDone;
}

void WorkAhead::Advance(size_t next) {
  for (size_t i = next_; i < next; ++i) Drop(At(i));
  next_ = next;
  runNext_ = std::max(runNext_, next_);
}

void WorkAhead::WakeWorker() {
  if (workersWaiting_ > 0 && MayResume()) room_.notify_all();
}

void WorkAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!MayRun()) {
      ++workersWaiting_;
      if (callerWaiting_) done_.notify_one();  // WaitUntilResting
      room_.wait(lock, [this] { return stopping_ || MayResume(); });
      --workersWaiting_;
      continue;
    }
    const size_t at = runNext_++;
    Entry& listed = At(at);
    if (listed.state != State::kWaiting) continue;  // forgotten
    listed.state = State::kRunning;
    std::unique_ptr<AheadJob> job = std::move(listed.job);
    const uint64_t list = list_;
    ++running_;
    lock.unlock();
    const bool done = job->Run(mostBytes_);
    const size_t held = done ? job->HeldBytes() : 0;
    lock.lock();
    --running_;
    if (callerWaiting_) done_.notify_one();
    // The list may have been replaced or compacted, or the job taken,
    // dropped or forgotten meanwhile.
    if (list != list_ || at < base_ || At(at).state != State::kRunning) {
      lock.unlock();
      job.reset();
      lock.lock();
      continue;
    }
    Entry& entry = At(at);
    entry.state = done ? State::kDone : State::kNotDone;
    if (done) {
      entry.job = std::move(job);
      entry.held = held;
      ++heldJobs_;
      heldBytes_ += held;
    }
  }
}

namespace {

class ReadJob : public AheadJob {
 public:
  explicit ReadJob(std::string host) : host_(std::move(host)) {}
  bool Run(size_t mostBytes) override { return ReadWholeFile(host_, mostBytes, &bytes_, &size_); }
  size_t HeldBytes() const override { return size_; }
  std::unique_ptr<ByteFile> Opened() { return std::make_unique<ReadAheadFile>(std::move(bytes_), size_); }

 private:
  std::string host_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

}  // namespace

std::vector<WorkAhead::Listed> ReadAheadFiles::Jobs(std::vector<Listed> files) {
  std::vector<WorkAhead::Listed> jobs;
  jobs.reserve(files.size());
  for (Listed& file : files) jobs.push_back({std::move(file.name), std::make_unique<ReadJob>(std::move(file.host))});
  return jobs;
}

bool ReadAheadFiles::Take(const std::string& name, std::unique_ptr<ByteFile>* file) {
  std::unique_ptr<AheadJob> job = work_.Take(name);
  if (job == nullptr) return false;
  *file = static_cast<ReadJob&>(*job).Opened();
  return true;
}

void ReadAheadFiles::Forget(const std::string& name) {
  const std::string_view last = LastComponent(name);
  work_.Forget([last](std::string_view listed) { return SameFolded(LastComponent(listed), last); });
}

namespace {

class ListJob : public AheadJob {
 public:
  explicit ListJob(ListAheadDirectories::Listed listed) : listed_(std::move(listed)) {}
  bool Run(size_t mostBytes) override {
    return ListHostDirectory(listed_.hostDirectory, listed_.namePattern, listed_.attributeMask,
                             listed_.directoriesOnly, std::max<size_t>(mostBytes / kEntryBytes, 1), &found_);
  }
  size_t HeldBytes() const override { return found_.size() * kEntryBytes; }
  std::vector<FoundFile> Found() { return std::move(found_); }

 private:
  // An entry takes about this much, with its name.
  static constexpr size_t kEntryBytes = sizeof(FoundFile) + 16;
  ListAheadDirectories::Listed listed_;
  std::vector<FoundFile> found_;
};

}  // namespace

std::string ListAheadDirectories::Key(const std::string& pattern, uint8_t attributeMask, bool directoriesOnly) {
  std::string key = pattern;
  key += '\0';
  key += static_cast<char>(attributeMask);
  key += directoriesOnly ? 'd' : 'f';
  return key;
}

std::vector<WorkAhead::Listed> ListAheadDirectories::Jobs(std::vector<Listed> listings) {
  std::vector<WorkAhead::Listed> jobs;
  jobs.reserve(listings.size());
  for (Listed& listing : listings) {
    std::string key = Key(listing.pattern, listing.attributeMask, listing.directoriesOnly);
    jobs.push_back({std::move(key), std::make_unique<ListJob>(std::move(listing))});
  }
  return jobs;
}

bool ListAheadDirectories::Take(const std::string& pattern, uint8_t attributeMask, bool directoriesOnly,
                                std::vector<FoundFile>* found) {
  std::unique_ptr<AheadJob> job = work_.Take(Key(pattern, attributeMask, directoriesOnly));
  if (job == nullptr) return false;
  *found = static_cast<ListJob&>(*job).Found();
  return true;
}

void ListAheadDirectories::ForgetAll() {
  work_.Forget([](std::string_view) { return true; });
}

}  // namespace vorlix::posix
