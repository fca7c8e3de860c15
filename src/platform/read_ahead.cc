// Work ahead of any file system: only the pool's threads do it, and only
// through the inner file system's ReadWhole and ListWhole.
#include "platform/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"

namespace vorlix::host {

namespace {

// A file read ahead, as if opened read-only: its bytes are in memory.
class ReadAheadFile : public InMemoryFile {
 public:
  explicit ReadAheadFile(std::string bytes) : bytes_(std::move(bytes)) {}

  DosError Read(void* data, size_t n, size_t* got) override {
    *got = 0;
    if (closed_) return kDosInvalidHandle;
    *got = ReadFromBytes(bytes_, &offset_, data, n);
    return kDosOk;
  }
  // As a write through a read-only descriptor fails.
  DosError Write(const void* /*data*/, size_t /*n*/) override {
    return closed_ ? kDosInvalidHandle : kDosWriteFault;
  }
  DosError Size(uint64_t* size) override {
    if (closed_) return kDosInvalidHandle;
    *size = bytes_.size();
    return kDosOk;
  }
  DosError Sync() override { return closed_ ? kDosInvalidHandle : kDosOk; }  // nothing was written
  DosError Close() override {
    std::string().swap(bytes_);
    return InMemoryFile::Close();
  }

 private:
  std::string bytes_;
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

size_t ReadFromBytes(const std::string& bytes, uint64_t* offset, void* data, size_t n) {
  if (*offset >= bytes.size()) return 0;
  const size_t got = static_cast<size_t>(std::min<uint64_t>(n, bytes.size() - *offset));
  std::memcpy(data, bytes.data() + *offset, got);
  *offset += got;
  return got;
}

WorkAhead::WorkAhead(size_t mostJobs, size_t mostBytes, size_t workers, WorkerPool* pool)
    : pool_(pool), mostJobs_(std::max<size_t>(mostJobs, 1)), mostBytes_(mostBytes),
      workers_(std::max<size_t>(workers, 1)) {}

WorkAhead::~WorkAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  done_.wait(lock, [this] { return working_ == 0; });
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
  done_.wait(lock, [this] { return working_ == 0; });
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
  // No more threads than jobs to run; a thread stops at a full window and
  // others start only once half of it is free.
  const size_t runnable = End() - runNext_;
  while (!stopping_ && working_ < std::min(workers_, runnable) && MayResume()) {
    ++working_;
    pool_->Schedule([this] { Work(); });
  }
}

void WorkAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && MayRun()) {
    const size_t at = runNext_++;
    Entry& listed = At(at);
    if (listed.state != State::kWaiting) continue;  // forgotten
    listed.state = State::kRunning;
    std::unique_ptr<AheadJob> job = std::move(listed.job);
    const uint64_t list = list_;
    lock.unlock();
    const bool done = job->Run(mostBytes_);
    const size_t held = done ? job->HeldBytes() : 0;
    lock.lock();
    if (callerWaiting_) done_.notify_all();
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
  --working_;
  // Still under the lock: a destructor waiting for this cannot end first.
  done_.notify_all();
}

namespace {

class ReadJob : public AheadJob {
 public:
  ReadJob(FileSystem* files, std::string path) : files_(files), path_(std::move(path)) {}
  bool Run(size_t mostBytes) override { return files_->ReadWhole(path_, mostBytes, &bytes_); }
  size_t HeldBytes() const override { return bytes_.size(); }
  std::unique_ptr<ByteFile> Opened() { return std::make_unique<ReadAheadFile>(std::move(bytes_)); }

 private:
  FileSystem* files_;
  std::string path_;
  std::string bytes_;
};

class ListJob : public AheadJob {
 public:
  ListJob(FileSystem* files, ListingRequest search) : files_(files), search_(std::move(search)) {}
  bool Run(size_t mostBytes) override {
    return files_->ListWhole(search_, std::max<size_t>(mostBytes / kEntryBytes, 1), &found_);
  }
  size_t HeldBytes() const override { return found_.size() * kEntryBytes; }
  std::vector<FoundFile> Found() { return std::move(found_); }

 private:
  // An entry takes about this much, with its name.
  static constexpr size_t kEntryBytes = sizeof(FoundFile) + 16;
  FileSystem* files_;
  ListingRequest search_;
  std::vector<FoundFile> found_;
};

}  // namespace

ReadAheadFileSystem::Limits ReadAheadFileSystem::LimitsFor(size_t cores) {
  Limits limits;
  limits.readers = ThreadsFor(limits.readers, cores > 1 ? cores - 1 : 1);
  limits.listers = ThreadsFor(limits.listers, cores);
  return limits;
}

ReadAheadFileSystem::ReadAheadFileSystem(FileSystem* inner, const Limits& limits)
    : FileSystemWrapper(inner),
      limits_(limits),
      files_(limits.mostFiles, limits.mostFileBytes, limits.readers, &SharedPool()),
      listings_(limits.mostListings, limits.mostListingBytes, limits.listers, &SharedPool()) {}

ReadAheadFileSystem::~ReadAheadFileSystem() = default;

std::string ReadAheadFileSystem::Key(const ListingRequest& search) {
  std::string key = search.pattern;
  key += '\0';
  key += static_cast<char>(search.directoriesOnly ? search.attributeMask | kAttrDirectory : search.attributeMask);
  key += search.directoriesOnly ? 'd' : 'f';
  return key;
}

void ReadAheadFileSystem::ForgetFile(const std::string& path) {
  const std::string_view last = LastComponent(path);
  files_.Forget([last](std::string_view listed) { return SameFolded(LastComponent(listed), last); });
}

void ReadAheadFileSystem::ForgetListings() {
  listings_.Forget([](std::string_view) { return true; });
}

void ReadAheadFileSystem::ForgetListingsShowing(const std::string& path) {
  const std::string name(LastComponent(path));
  listings_.Forget([&name](std::string_view key) {
    // The key is the pattern, a NUL, the attribute mask and 'd' or 'f'.
    const size_t nul = key.find('\0');
    if (name.empty() || nul == std::string_view::npos || nul + 2 >= key.size()) return true;
    // A listing that shows directories also shows their dates, which any
    // change inside them moves on.
    const uint8_t mask = static_cast<uint8_t>(key[nul + 1]);
    if (key[nul + 2] == 'd' || (mask & kAttrDirectory) != 0) return true;
    std::string directory, namePattern;
    if (!SplitSearchPattern(std::string(key.substr(0, nul)), &directory, &namePattern)) return true;
    return MatchPattern(namePattern, name);
  });
}

DosError ReadAheadFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) {
  if (mode == OpenMode::kRead) {
    if (std::unique_ptr<AheadJob> job = files_.Take(path)) {
      *file = static_cast<ReadJob&>(*job).Opened();
      return kDosOk;
    }
  } else {
    // What this process writes is never taken from bytes read before.
    ForgetFile(path);
    ForgetListingsShowing(path);
  }
  return target()->Open(path, mode, file);
}

DosError ReadAheadFileSystem::Find(const ListingRequest& search, std::vector<FoundFile>* found) {
  if (std::unique_ptr<AheadJob> job = listings_.Take(Key(search))) {
    *found = static_cast<ListJob&>(*job).Found();
    return kDosOk;
  }
  return target()->Find(search, found);
}

DosError ReadAheadFileSystem::SetAttributes(const std::string& path, uint8_t attributes) {
  ForgetListingsShowing(path);
  return target()->SetAttributes(path, attributes);
}

DosError ReadAheadFileSystem::StageNewFile(StagedFile file) {
  ForgetFile(file.path);
  ForgetListingsShowing(file.path);
  return target()->StageNewFile(std::move(file));
}

DosError ReadAheadFileSystem::Rename(const std::string& from, const std::string& to) {
  ForgetFile(from);
  ForgetListings();
  return target()->Rename(from, to);
}

DosError ReadAheadFileSystem::Remove(const std::string& path) {
  ForgetFile(path);
  ForgetListingsShowing(path);
  return target()->Remove(path);
}

DosError ReadAheadFileSystem::MakeDirectory(const std::string& path) {
  ForgetListingsShowing(path);
  return target()->MakeDirectory(path);
}

std::vector<DosError> ReadAheadFileSystem::SetAttributesOfAll(const std::vector<AttributeChange>& changes) {
  ForgetListings();
  return target()->SetAttributesOfAll(changes);
}

// The file is made when missing.
DosError ReadAheadFileSystem::TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  ForgetListingsShowing(path);
  return target()->TryLockFile(path, lock);
}

void ReadAheadFileSystem::ReadAhead(std::vector<std::string> paths, AheadList list) {
  std::vector<WorkAhead::Listed> jobs;
  jobs.reserve(paths.size());
  for (std::string& path : paths) {
    auto job = std::make_unique<ReadJob>(target(), path);
    jobs.push_back({std::move(path), std::move(job)});
  }
  if (list == AheadList::kReplace) {
    files_.Start(std::move(jobs));
  } else {
    files_.Append(std::move(jobs));
  }
}

void ReadAheadFileSystem::ListAhead(std::vector<ListingRequest> searches, AheadList list) {
  std::vector<WorkAhead::Listed> jobs;
  jobs.reserve(searches.size());
  for (ListingRequest& search : searches) {
    std::string key = Key(search);
    jobs.push_back({std::move(key), std::make_unique<ListJob>(target(), std::move(search))});
  }
  if (list == AheadList::kReplace) {
    listings_.Start(std::move(jobs));
  } else {
    listings_.Append(std::move(jobs));
  }
}

}  // namespace vorlix::host
