// The test double of the platform: the host and the shell are the test's,
// the files are in memory or in a scoped temporary directory, reached through
// a forwarding wrapper that counts writes and fails the one a test chose.
#include "platform/platform_fake.h"

#include <algorithm>
#include <cstdlib>
#include <ftw.h>
#include <stdexcept>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/host_tables.h"
#include "platform/memory_file_system_fake.h"
#include "platform/netware_shell.h"
#include "platform/posix/posix_backend.h"

namespace vorlix::testing {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::chmod(path, 0700);
  return ::remove(path);
}

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  }
}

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
  std::string base;  // the mkdtemp directory on the disk; root_ is base + "root/"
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
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vorlix-fake-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("FakePlatform: mkdtemp failed");
    impl_->base = pattern + "/";
    root_ = impl_->base + "root/";
    ::mkdir(root_.c_str(), 0777);
    impl_->context.cwd = root_;
    disk_ = std::make_unique<posix::PosixFileSystem>(impl_->context);
    SetTarget(disk_.get());
    posix::ResetDirectoryCache();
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
    ::nftw(impl_->base.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    posix::ResetDirectoryCache();
  }
}

std::string FakePlatform::Path(const std::string& relative) const { return root_ + relative; }

void FakePlatform::WriteFile(const std::string& relative, const std::string& bytes) {
  const std::string path = Path(relative);
  if (memory_ != nullptr) return memory_->WriteFile(path, bytes);
  MakeParents(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("FakePlatform::WriteFile: cannot create " + path);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::close(fd);
  posix::ResetDirectoryCache();
}

std::string FakePlatform::ReadFile(const std::string& relative) const {
  if (memory_ != nullptr) return memory_->ReadFile(Path(relative));
  std::string bytes;
  int fd = ::open(Path(relative).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

bool FakePlatform::Exists(const std::string& relative) const {
  if (memory_ != nullptr) return memory_->Exists(Path(relative));
  struct stat st;
  return ::lstat(Path(relative).c_str(), &st) == 0;
}

void FakePlatform::MakeDir(const std::string& relative) {
  std::string path = Path(relative);
  if (memory_ != nullptr) return memory_->MakeDirectories(path);
  if (path.back() != '/') path += '/';
  MakeParents(path);
  posix::ResetDirectoryCache();
}

std::vector<std::string> FakePlatform::List(const std::string& relative) const {
  if (memory_ != nullptr) return memory_->List(Path(relative));
  std::vector<std::string> names;
  DIR* d = ::opendir(Path(relative).c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

size_t FakePlatform::CopyFromDisk(const std::string& hostDirectory, const std::string& pattern) {
  if (memory_ == nullptr) return 0;
  posix::PosixFileSystem disk(host::PathContext{});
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
  return posix::RunChild(program, args, impl_->context, answer);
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
