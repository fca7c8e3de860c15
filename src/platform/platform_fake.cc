// The test double of the platform: the host and the shell are the test's,
// the files are in memory or in a scoped temporary directory, reached through
// a forwarding wrapper that counts writes and fails the one a test chose.
#include "platform/platform_fake.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/backend.h"
#include "platform/host_tables.h"
#include "platform/memory_file_system_fake.h"
#include "platform/netware_shell.h"

namespace vorlix::testing {

namespace {

namespace fs = std::filesystem;

// The double writes the exact names it is given, beside the backend; the
// backend may remember the directory's entries by its modification time,
// which a change within the same clock tick leaves as it was. So the time is
// moved on by a nanosecond, too little for any DOS time stamp to show.
void MarkChanged(const fs::path& dir) {
  std::error_code ec;
  const fs::file_time_type time = fs::last_write_time(dir, ec);
  if (!ec) fs::last_write_time(dir, time + std::chrono::nanoseconds(1), ec);
}

// Makes the missing directories of `path` up to its last "/".
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const fs::path dir = path.substr(0, slash);
    std::error_code ec;
    if (fs::create_directory(dir, ec)) MarkChanged(dir.parent_path());
  }
}

// A directory of its own under the system's temporary directory. The name is
// never given twice in one process, so what the backend remembers of a
// directory that is gone never applies to a later double's.
std::string MakeScratchDirectory() {
  static std::atomic<unsigned> made{0};
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = fs::path("/tmp");
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "vorlix-fake-" + std::to_string(random() % 1000000) + "-" + std::to_string(++made);
    fs::path dir = tmp / name;
    if (fs::create_directory(dir, ec)) return dir.generic_string() + "/";
  }
  throw std::runtime_error("FakePlatform: cannot make a temporary directory in " + tmp.string());
}

// Removes the tree, also where a test took the write permission away.
void RemoveTree(const std::string& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

// The real disk through the backend's own file system: relative paths are
// taken from the double's root, and a drive letter whose DOS_DRIVE_X the
// double's environment sets from there. The files the double writes go the
// same way, so the backend knows of every entry it made.
class DiskFiles : public FileSystemWrapper {
 public:
  DiskFiles(FileSystem* backend, std::string root, std::function<bool(const std::string&, std::string*)> env)
      : FileSystemWrapper(backend), root_(std::move(root)), env_(std::move(env)) {}

  std::string Map(const std::string& path) const {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
      std::string base;
      const std::string name = std::string("DOS_DRIVE_") + static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
      if (!env_(name, &base)) return path;
      const std::string rest = path.substr(2);
      if (rest.empty() || rest[0] == '/' || rest[0] == '\\') return base + rest;
      return base + "/" + rest;
    }
    if (path.empty() || path[0] == '/' || path[0] == '\\') return path;
    return root_ + path;
  }

  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override {
    return target()->Open(Map(path), mode, file);
  }
  DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) override {
    return target()->Find(Mapped(search), found);
  }
  DosError GetAttributes(const std::string& path, uint8_t* attributes) override {
    return target()->GetAttributes(Map(path), attributes);
  }
  DosError SetAttributes(const std::string& path, uint8_t attributes) override {
    return target()->SetAttributes(Map(path), attributes);
  }
  DosError Rename(const std::string& from, const std::string& to) override {
    return target()->Rename(Map(from), Map(to));
  }
  DosError Remove(const std::string& path) override { return target()->Remove(Map(path)); }
  DosError MakeDirectory(const std::string& path) override { return target()->MakeDirectory(Map(path)); }
  DosError SyncDirectory(const std::string& path) override { return target()->SyncDirectory(Map(path)); }
  std::string CanonicalPath(const std::string& path) override { return target()->CanonicalPath(Map(path)); }
  DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return target()->TryLockFile(Map(path), lock);
  }
  std::vector<DosError> SetAttributesOfAll(const std::vector<AttributeChange>& changes) override {
    std::vector<AttributeChange> mapped = changes;
    for (AttributeChange& change : mapped) change.path = Map(change.path);
    return target()->SetAttributesOfAll(mapped);
  }
  void SyncLater(const std::string& path, uint64_t ticket) override { target()->SyncLater(Map(path), ticket); }
  std::vector<DosError> SyncDirectories(const std::vector<std::string>& paths) override {
    std::vector<std::string> mapped;
    for (const std::string& path : paths) mapped.push_back(Map(path));
    return target()->SyncDirectories(mapped);
  }
  void ReadAhead(std::vector<std::string> paths, AheadList list) override {
    for (std::string& path : paths) path = Map(path);
    target()->ReadAhead(std::move(paths), list);
  }
  void ListAhead(std::vector<ListingRequest> searches, AheadList list) override {
    for (ListingRequest& search : searches) search = Mapped(search);
    target()->ListAhead(std::move(searches), list);
  }
  bool ReadWhole(const std::string& path, size_t most, std::string* bytes) override {
    return target()->ReadWhole(Map(path), most, bytes);
  }
  bool ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) override {
    return target()->ListWhole(Mapped(search), mostEntries, found);
  }

 private:
  ListingRequest Mapped(ListingRequest search) const {
    search.pattern = Map(search.pattern);
    return search;
  }
  std::string root_;
  std::function<bool(const std::string&, std::string*)> env_;
};

struct WriteFailure {
  int at = -1;  // the value of writeCalls whose Write fails
  DosError error = kDosWriteFault;
  size_t partial = 0;
};

// Counts the Write calls and fails the one the test chose.
class FakeByteFile : public ByteFile {
 public:
  FakeByteFile(std::unique_ptr<ByteFile> inner, int* calls, WriteFailure* failure, const DosError* syncError)
      : inner_(std::move(inner)), calls_(calls), failure_(failure), syncError_(syncError) {}
  DosError Read(void* data, size_t n, size_t* got) override { return inner_->Read(data, n, got); }
  DosError Write(const void* data, size_t n) override {
    int call = (*calls_)++;
    if (call == failure_->at) {
      failure_->at = -1;
      size_t partial = std::min(n, failure_->partial);
      // The part that reached the disk before it failed; the failure is what is told.
      if (partial > 0) (void)inner_->Write(data, partial);
      return failure_->error;
    }
    return inner_->Write(data, n);
  }
  DosError Seek(uint64_t offset) override { return inner_->Seek(offset); }
  DosError Position(uint64_t* offset) override { return inner_->Position(offset); }
  DosError Size(uint64_t* size) override { return inner_->Size(size); }
  DosError Sync() override { return *syncError_ != kDosOk ? *syncError_ : inner_->Sync(); }
  DosError Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<ByteFile> inner_;
  int* calls_;
  WriteFailure* failure_;
  const DosError* syncError_;
};

std::vector<std::string> Patterns(const std::vector<ListingRequest>& searches) {
  std::vector<std::string> patterns;
  for (const ListingRequest& search : searches) {
    patterns.push_back(search.pattern + (search.directoriesOnly ? " (directories)" : ""));
  }
  return patterns;
}

template <typename T>
void Record(std::vector<std::vector<T>>* lists, std::vector<T> items, AheadList list) {
  if (list == AheadList::kReplace || lists->empty()) lists->emplace_back();
  lists->back().insert(lists->back().end(), items.begin(), items.end());
}

}  // namespace

struct FakePlatform::Impl {
  std::string base;  // the scratch directory on the disk; root_ is base + "root/"
  Platform* previous = nullptr;
  WriteFailure failure;
  host::SimulatedShell shell{nullptr};
  host::PathContext context;
};

FakePlatform::FakePlatform(Storage storage)
    : FileSystemWrapper(nullptr),
      platform_(this, this, DosProfile{}, this),
      profile(platform_.profile),
      impl_(std::make_unique<Impl>()) {
  impl_->context = host::PathContext{[this](const std::string& name, std::string* value) { return GetEnv(name, value); },
                                     {}};
  if (storage == Storage::kDisk) {
    impl_->base = MakeScratchDirectory();
    root_ = impl_->base + "root/";
    std::error_code ec;
    fs::create_directory(root_, ec);
    impl_->context.cwd = root_;
    disk_ = std::make_unique<DiskFiles>(&BackendPlatform().files(), root_,
                                        [this](const std::string& name, std::string* value) { return GetEnv(name, value); });
    SetTarget(disk_.get());
  } else {
    // A root of its own, as each temporary directory is: what a process
    // keeps by canonical path never carries over from one test to the next.
    static int doubles = 0;
    root_ = "/vorlix-" + std::to_string(++doubles) + "/";
    impl_->context.cwd = root_;
    memory_ = std::make_unique<MemoryFileSystem>(impl_->context);
    memory_->MakeDirectories(root_);
    SetTarget(memory_.get());
  }
  impl_->shell.SetFiles(this);
  programPath = root_ + "vorlix";
  now = DateTime{1994, 12, 21, 16, 3, 58};
  profile.country = host::CountryRecord(1, 437);
  impl_->previous = &Os();
  SetPlatform(&platform_);
}

FakePlatform::~FakePlatform() {
  SetPlatform(impl_->previous == &BackendPlatform() ? nullptr : impl_->previous);
  if (disk_ != nullptr) {
    disk_.reset();
    RemoveTree(impl_->base);
  }
}

std::string FakePlatform::Path(const std::string& relative) const { return root_ + relative; }

void FakePlatform::WriteFile(const std::string& relative, const std::string& bytes) {
  const std::string path = Path(relative);
  if (memory_ != nullptr) return memory_->WriteFile(path, bytes);
  MakeParents(path);
  std::error_code ec;
  const bool existed = fs::exists(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("FakePlatform::WriteFile: cannot create " + path);
  if (!existed) MarkChanged(fs::path(path).parent_path());
}

std::string FakePlatform::ReadFile(const std::string& relative) const {
  if (memory_ != nullptr) return memory_->ReadFile(Path(relative));
  std::ifstream in(Path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FakePlatform::Exists(const std::string& relative) const {
  if (memory_ != nullptr) return memory_->Exists(Path(relative));
  std::error_code ec;
  return fs::exists(fs::symlink_status(Path(relative), ec));
}

void FakePlatform::MakeDir(const std::string& relative) {
  std::string path = Path(relative);
  if (memory_ != nullptr) return memory_->MakeDirectories(path);
  if (path.back() != '/') path += '/';
  MakeParents(path);
}

std::vector<std::string> FakePlatform::List(const std::string& relative) const {
  if (memory_ != nullptr) return memory_->List(Path(relative));
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(Path(relative), ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

size_t FakePlatform::CopyFromDisk(const std::string& hostDirectory, const std::string& pattern) {
  if (memory_ == nullptr) return 0;
  FileSystem& disk = BackendPlatform().files();
  std::vector<FoundFile> found;
  const std::string dir = hostDirectory.back() == '/' ? hostDirectory : hostDirectory + "/";
  if (disk.FindFiles(dir + pattern, 0, &found) != kDosOk) return 0;
  size_t copied = 0;
  for (const FoundFile& f : found) {
    std::string bytes;
    if (!disk.ReadWhole(dir + f.name, size_t{64} << 20, &bytes)) continue;
    memory_->WriteFile(dir + f.name, bytes);
    ++copied;
  }
  return copied;
}

void FakePlatform::FailWrite(int n, DosError error, size_t partialBytes) {
  impl_->failure = WriteFailure{writeCalls + n, error, partialBytes};
}

bool FakePlatform::SetBindery(const std::string& binderyText) {
  auto server = std::make_unique<host::NetWareShell>();
  server->file = "bindery";
  std::string reason;
  int line = 0;
  if (!host::ParseBindery(binderyText, server.get(), &reason, &line)) {
    impl_->shell.Attach(nullptr);  // a broken bindery leaves the machine stand-alone
    (void)WriteConsole("+++ Bindery file bindery, line " + std::to_string(line) + ": " + reason, true);
    return false;
  }
  impl_->shell.Attach(std::move(server));
  return true;
}

DosError FakePlatform::Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) {
  std::unique_ptr<ByteFile> opened;
  const DosError rc = target()->Open(path, mode, &opened);
  if (rc != kDosOk) {
    file->reset();
    return rc;
  }
  *file = std::make_unique<FakeByteFile>(std::move(opened), &writeCalls, &impl_->failure, &syncError);
  return kDosOk;
}

DosError FakePlatform::TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  // The inner lock, which never conflicts within one process, so that its
  // file is made as on the host.
  const DosError rc = target()->TryLockFile(path, lock);
  if (rc == kDosOk && sleptMs < locksHeldElsewhereMs) {
    lock->reset();
    return kDosLockViolation;
  }
  return rc;
}

void FakePlatform::ReadAhead(std::vector<std::string> paths, AheadList list) {
  readAheadCalls.push_back(paths.size());
  Record(&readAheadLists, std::move(paths), list);
}
void FakePlatform::ListAhead(std::vector<ListingRequest> searches, AheadList list) {
  Record(&listAheadLists, Patterns(searches), list);
}
std::string FakePlatform::ProgramPath() { return programPath; }

bool FakePlatform::GetEnv(const std::string& name, std::string* value) {
  auto it = env.find(name);
  if (it == env.end()) return false;
  *value = it->second;
  return true;
}

DateTime FakePlatform::Now() { return now; }

void FakePlatform::Sleep(uint32_t milliseconds) { sleptMs += milliseconds; }

void FakePlatform::MemoryAvailable(uint64_t* total, uint64_t* largest) {
  *total = 409600;
  *largest = 393216;
}

DosError FakePlatform::WriteConsole(const std::string& bytes, bool endLine) {
  console += bytes;
  if (endLine) console += '\n';
  return kDosOk;
}

DosError FakePlatform::FlushConsole() { return kDosOk; }

bool FakePlatform::ReadConsoleLine(std::string* line) {
  if (consoleInput.empty()) return false;
  *line = consoleInput.front();
  consoleInput.erase(consoleInput.begin());
  return true;
}

DosError FakePlatform::RunProgram(const std::string& program, const std::vector<std::string>& args,
                                  std::string* answer) {
  answer->clear();
  if (disk_ == nullptr) return kDosFileNotFound;
  return BackendPlatform().host().RunProgram(static_cast<DiskFiles*>(disk_.get())->Map(program), args, answer);
}

void FakePlatform::Exit(int code) {
  exitCodes.push_back(code);
  throw ExitCalled{code};
}

uint8_t FakePlatform::Call(uint8_t function, const ShellRequest& request, ShellReply& reply) {
  return impl_->shell.Call(function, request, reply);
}

std::vector<std::string> FakePlatform::ConsoleLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = console.find('\n'); end != std::string::npos; end = console.find('\n', start)) {
    lines.push_back(console.substr(start, end - start));
    start = end + 1;
  }
  if (start < console.size()) lines.push_back(console.substr(start));
  return lines;
}

}  // namespace vorlix::testing
