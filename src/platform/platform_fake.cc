// The test double: real files under a scoped temporary directory, reached
// through the same path mapping and file code as the POSIX backend; the rest
// (clock, country, console, environment, exit) is the test's.
#include "platform/platform_fake.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ftw.h>
#include <stdexcept>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/netware_shell.h"
#include "platform/posix_backend.h"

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

}  // namespace

namespace {

struct WriteFailure {
  int at = -1;  // the value of writeCalls whose Write fails
  int error = kDosWriteFault;
  size_t partial = 0;
};

// Counts the Write calls and fails the one the test chose.
class FakeByteFile : public ByteFile {
 public:
  FakeByteFile(std::unique_ptr<ByteFile> inner, int* calls, WriteFailure* failure, const int* syncError)
      : inner_(std::move(inner)), calls_(calls), failure_(failure), syncError_(syncError) {}
  int Read(void* data, size_t n, size_t* got) override { return inner_->Read(data, n, got); }
  int Write(const void* data, size_t n) override {
    int call = (*calls_)++;
    if (call == failure_->at) {
      failure_->at = -1;
      size_t partial = std::min(n, failure_->partial);
      if (partial > 0) inner_->Write(data, partial);
      return failure_->error;
    }
    return inner_->Write(data, n);
  }
  int Seek(uint64_t offset) override { return inner_->Seek(offset); }
  int Position(uint64_t* offset) override { return inner_->Position(offset); }
  int Size(uint64_t* size) override { return inner_->Size(size); }
  int Sync() override { return *syncError_ != kDosOk ? *syncError_ : inner_->Sync(); }
  int Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<ByteFile> inner_;
  int* calls_;
  WriteFailure* failure_;
  const int* syncError_;
};

}  // namespace

struct FakePlatform::Impl {
  std::string base;  // the mkdtemp directory; root_ is base + "root/"
  Platform* previous = nullptr;
  WriteFailure failure;
  std::unique_ptr<host::NetWareShell> shell;
};

FakePlatform::FakePlatform() : impl_(std::make_unique<Impl>()) {
  const char* tmp = ::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vorlix-fake-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("FakePlatform: mkdtemp failed");
  impl_->base = pattern + "/";
  root_ = impl_->base + "root/";
  ::mkdir(root_.c_str(), 0777);
  programPath = root_ + "vorlix";
  now = DateTime{1994, 12, 21, 16, 3, 58};
  country = host::CountryRecord(1, 437);
  posix::ResetDirectoryCache();
  impl_->previous = &Os();
  SetPlatform(this);
}

FakePlatform::~FakePlatform() {
  SetPlatform(impl_->previous == &posix::PosixPlatform() ? nullptr : impl_->previous);
  ::nftw(impl_->base.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  posix::ResetDirectoryCache();
}

std::string FakePlatform::Path(const std::string& relative) const { return root_ + relative; }

void FakePlatform::WriteFile(const std::string& relative, const std::string& bytes) {
  std::string path = Path(relative);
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
  struct stat st;
  return ::lstat(Path(relative).c_str(), &st) == 0;
}

void FakePlatform::MakeDir(const std::string& relative) {
  std::string path = Path(relative);
  if (path.back() != '/') path += '/';
  MakeParents(path);
  posix::ResetDirectoryCache();
}

std::vector<std::string> FakePlatform::List(const std::string& relative) const {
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

void FakePlatform::FailWrite(int n, int error, size_t partialBytes) {
  impl_->failure = WriteFailure{writeCalls + n, error, partialBytes};
}

bool FakePlatform::SetBindery(const std::string& binderyText) {
  std::string path = impl_->base + "bindery";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = ::write(fd, binderyText.data(), binderyText.size()) == static_cast<ssize_t>(binderyText.size());
  ::close(fd);
  if (!written) return false;
  std::string error;
  impl_->shell.reset(host::LoadNetWareShell(path, &error));
  if (impl_->shell == nullptr && !error.empty()) WriteConsole(error, true);
  useNetWareShell = impl_->shell != nullptr;
  return useNetWareShell;
}

namespace {

posix::PathContext ContextOf(FakePlatform* fake) {
  return posix::PathContext{
      [fake](const std::string& name, std::string* value) { return fake->GetEnv(name, value); },
      fake->root()};
}

}  // namespace

std::string FakePlatform::ProgramPath() { return programPath; }

bool FakePlatform::GetEnv(const std::string& name, std::string* value) {
  auto it = env.find(name);
  if (it == env.end()) return false;
  *value = it->second;
  return true;
}

int FakePlatform::Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) {
  std::unique_ptr<ByteFile> real;
  int rc = posix::OpenFile(path, mode, ContextOf(this), &real);
  if (rc != kDosOk) {
    file->reset();
    return rc;
  }
  *file = std::make_unique<FakeByteFile>(std::move(real), &writeCalls, &impl_->failure, &syncError);
  return kDosOk;
}

int FakePlatform::Remove(const std::string& path) { return posix::RemoveFile(path, ContextOf(this)); }
int FakePlatform::Rename(const std::string& from, const std::string& to) {
  return posix::RenameFile(from, to, ContextOf(this));
}
int FakePlatform::Link(const std::string& from, const std::string& to) {
  return posix::LinkFile(from, to, ContextOf(this));
}
int FakePlatform::GetAttributes(const std::string& path, uint8_t* attributes) {
  return posix::GetFileAttributes(path, ContextOf(this), attributes);
}
int FakePlatform::SetAttributes(const std::string& path, uint8_t attributes) {
  return posix::SetFileAttributes(path, ContextOf(this), attributes);
}
int FakePlatform::SetListedAttributes(const std::string& path, uint16_t hostMode, uint8_t attributes) {
  return posix::SetListedFileAttributes(path, ContextOf(this), hostMode, attributes);
}
std::vector<int> FakePlatform::SetListedAttributesOfAll(const std::vector<ListedAttributes>& files) {
  return posix::SetListedFileAttributesOfAll(files, ContextOf(this));
}
int FakePlatform::FindFiles(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) {
  return posix::FindMatchingFiles(pattern, attributeMask, ContextOf(this), found);
}
int FakePlatform::FindDirectories(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) {
  return posix::FindMatchingFiles(pattern, attributeMask | kAttrDirectory, ContextOf(this), found, true);
}
int FakePlatform::MakeDirectory(const std::string& path) { return posix::MakeDir(path, ContextOf(this)); }
int FakePlatform::SyncDirectory(const std::string& path) { return posix::SyncDir(path, ContextOf(this)); }
void FakePlatform::ReadAhead(std::vector<std::string> paths) { readAheadLists.push_back(std::move(paths)); }
void FakePlatform::ReadAheadMore(std::vector<std::string> paths) {
  if (readAheadLists.empty()) readAheadLists.emplace_back();
  readAheadLists.back().insert(readAheadLists.back().end(), paths.begin(), paths.end());
}

namespace {

std::vector<std::string> Patterns(const std::vector<ListingRequest>& searches) {
  std::vector<std::string> patterns;
  for (const ListingRequest& search : searches) {
    patterns.push_back(search.pattern + (search.directoriesOnly ? " (directories)" : ""));
  }
  return patterns;
}

}  // namespace

void FakePlatform::ListAhead(std::vector<ListingRequest> searches) { listAheadLists.push_back(Patterns(searches)); }
void FakePlatform::ListAheadMore(std::vector<ListingRequest> searches) {
  if (listAheadLists.empty()) listAheadLists.emplace_back();
  const std::vector<std::string> patterns = Patterns(searches);
  listAheadLists.back().insert(listAheadLists.back().end(), patterns.begin(), patterns.end());
}

std::string FakePlatform::CanonicalPath(const std::string& path) {
  return posix::CanonicalHostPath(path, ContextOf(this));
}

int FakePlatform::TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  // The real lock, which never conflicts within one process, so that its
  // file is made as on the host.
  int rc = posix::LockFile(path, ContextOf(this), lock);
  if (rc == kDosOk && sleptMs < locksHeldElsewhereMs) {
    lock->reset();
    return kDosLockViolation;
  }
  return rc;
}

int FakePlatform::WriteConsole(const std::string& bytes, bool endLine) {
  console += bytes;
  if (endLine) console += '\n';
  return kDosOk;
}
int FakePlatform::FlushConsole() { return kDosOk; }
bool FakePlatform::ReadConsoleLine(std::string* line) {
  if (consoleInput.empty()) return false;
  *line = consoleInput.front();
  consoleInput.erase(consoleInput.begin());
  return true;
}

uint16_t FakePlatform::DosVersion() { return dosVersion; }
CountryInfo FakePlatform::Country() { return country; }
uint16_t FakePlatform::ActiveCodePage() { return codePage; }
bool FakePlatform::UpperCaseTable(uint16_t page, uint8_t table[128]) { return host::UpperCaseTable(page, table); }
uint8_t FakePlatform::CaseMap(uint8_t c) { return c; }
std::string FakePlatform::KeyboardLayout() { return keyboard; }
DateTime FakePlatform::Now() { return now; }
void FakePlatform::Sleep(uint32_t milliseconds) { sleptMs += milliseconds; }
void FakePlatform::MemoryAvailable(uint64_t* total, uint64_t* largest) {
  *total = 409600;
  *largest = 393216;
}

int FakePlatform::RunProgram(const std::string& program, const std::vector<std::string>& args,
                             std::string* answer) {
  return posix::RunChild(program, args, ContextOf(this), answer);
}

uint8_t FakePlatform::ShellCall(uint8_t function, uint8_t* request, uint8_t* reply) {
  if (function == 0x60) return posix::CanonicalShellCall(ContextOf(this), request, reply);
  return host::NetWareShellCall(useNetWareShell ? impl_->shell.get() : nullptr, function, request, reply);
}

void FakePlatform::Exit(int code) {
  exitCodes.push_back(code);
  throw ExitCalled{code};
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
