// The real platform: the POSIX backend behind Os().
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <unistd.h>

#include "platform/host.h"
#include "platform/netware_shell.h"
#include "platform/posix_backend.h"
#include "platform/read_ahead_posix.h"
#include "platform/sync_posix.h"

namespace vorlix {

namespace posix {
namespace {

bool ProcessEnv(const std::string& name, std::string* value) {
  const char* v = ::getenv(name.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

struct BackendState {
  std::string argv0;
  bool countryKnown = false;
  host::CountrySetting country;
  bool shellLoaded = false;
  std::unique_ptr<host::NetWareShell> shell;
};
BackendState& Backend() {
  static BackendState state;
  return state;
}

const host::CountrySetting& CachedCountry() {
  BackendState& b = Backend();
  if (!b.countryKnown) {
    b.country = host::CountryFromEnvironment(ProcessEnv);
    b.countryKnown = true;
  }
  return b.country;
}

PathContext ProcessContext() { return PathContext{ProcessEnv, {}}; }

class RealPlatform : public Platform {
 public:
  std::string ProgramPath() override {
    const std::string& argv0 = Backend().argv0;
    if (argv0.empty()) return ProgramPathOfProcess();
    std::string path;
    ProcessEnv("PATH", &path);
    return ProgramPathFrom(argv0, CurrentDirectory(), path);
  }
  bool GetEnv(const std::string& name, std::string* value) override { return ProcessEnv(name, value); }

  int Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override {
    if (mode == OpenMode::kRead) {
      if (readAhead_.Take(path, file)) return kDosOk;
    } else {
      // What this process writes is never taken from bytes read before.
      readAhead_.Forget(path);
      listAhead_.ForgetAll();
    }
    return OpenFile(path, mode, ProcessContext(), file);
  }
  int Remove(const std::string& path) override {
    readAhead_.Forget(path);
    listAhead_.ForgetAll();
    return RemoveFile(path, ProcessContext());
  }
  int Rename(const std::string& from, const std::string& to) override {
    readAhead_.Forget(from);
    listAhead_.ForgetAll();
    return RenameFile(from, to, ProcessContext());
  }
  int Link(const std::string& from, const std::string& to) override {
    listAhead_.ForgetAll();
    return LinkFile(from, to, ProcessContext());
  }
  int GetAttributes(const std::string& path, uint8_t* attributes) override {
    return GetFileAttributes(path, ProcessContext(), attributes);
  }
  int SetAttributes(const std::string& path, uint8_t attributes) override {
    listAhead_.ForgetAll();
    return SetFileAttributes(path, ProcessContext(), attributes);
  }
  int SetListedAttributes(const std::string& path, uint16_t hostMode, uint8_t attributes) override {
    listAhead_.ForgetAll();
    return SetListedFileAttributes(path, ProcessContext(), hostMode, attributes);
  }
  std::vector<int> SetListedAttributesOfAll(const std::vector<ListedAttributes>& files) override {
    listAhead_.ForgetAll();
    return SetListedFileAttributesOfAll(files, ProcessContext());
  }
  int FindFiles(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) override {
    if (listAhead_.Take(pattern, attributeMask, false, found)) return kDosOk;
    return FindMatchingFiles(pattern, attributeMask, ProcessContext(), found);
  }
  int FindDirectories(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) override {
    if (listAhead_.Take(pattern, attributeMask | kAttrDirectory, true, found)) return kDosOk;
    return FindMatchingFiles(pattern, attributeMask | kAttrDirectory, ProcessContext(), found, true);
  }
  int MakeDirectory(const std::string& path) override {
    listAhead_.ForgetAll();
    return MakeDir(path, ProcessContext());
  }
  int SyncDirectory(const std::string& path) override { return SyncDir(path, ProcessContext()); }
  void SyncLater(const std::string& path, uint64_t ticket) override {
    std::string host;
    const int rc = MapExisting(path, ProcessContext(), &host);
    if (rc == kDosOk) {
      syncs_.Queue(std::move(host), ticket);
    } else {
      syncs_.Fail(ticket, rc);
    }
  }
  std::vector<SyncFailure> FinishSyncs() override { return syncs_.Finish(); }
  void ReadAhead(std::vector<std::string> paths) override { readAhead_.Start(WithHostPaths(std::move(paths))); }
  void ReadAheadMore(std::vector<std::string> paths) override { readAhead_.Append(WithHostPaths(std::move(paths))); }
  void ListAhead(std::vector<ListingRequest> searches) override {
    listAhead_.Start(WithHostDirectories(std::move(searches)));
  }
  void ListAheadMore(std::vector<ListingRequest> searches) override {
    listAhead_.Append(WithHostDirectories(std::move(searches)));
  }
  std::string CanonicalPath(const std::string& path) override { return CanonicalHostPath(path, ProcessContext()); }
  int TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return LockFile(path, ProcessContext(), lock);
  }

  int WriteConsole(const std::string& bytes, bool endLine) override {
    return ConsoleWrite(bytes, endLine, ActiveCodePage());
  }
  int FlushConsole() override { return ConsoleFlush(); }
  bool ReadConsoleLine(std::string* line) override { return ConsoleReadLine(line); }

  uint16_t DosVersion() override { return 0x0616; }
  CountryInfo Country() override { return CachedCountry().info; }
  uint16_t ActiveCodePage() override { return CachedCountry().codePage; }
  bool UpperCaseTable(uint16_t codePage, uint8_t table[128]) override {
    return host::UpperCaseTable(codePage, table);
  }
  uint8_t CaseMap(uint8_t c) override { return c; }
  std::string KeyboardLayout() override {
    std::string layout;
    if (!ProcessEnv("DOS_KEYB", &layout)) return {};
    layout = layout.substr(0, 2);
    for (char& c : layout) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return layout;
  }

  DateTime Now() override {
    time_t t = ::time(nullptr);
    struct tm tm {};
    ::localtime_r(&t, &tm);
    DateTime d;
    d.year = static_cast<uint16_t>(tm.tm_year + 1900);
    d.month = static_cast<uint16_t>(tm.tm_mon + 1);
    d.day = static_cast<uint16_t>(tm.tm_mday);
    d.hour = static_cast<uint16_t>(tm.tm_hour);
    d.minute = static_cast<uint16_t>(tm.tm_min);
    d.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return d;
  }
  void Sleep(uint32_t milliseconds) override { SleepFor(milliseconds); }
  void MemoryAvailable(uint64_t* total, uint64_t* largest) override {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long size = ::sysconf(_SC_PAGESIZE);
    uint64_t bytes = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
    *total = bytes;
    *largest = bytes;
  }

  int RunProgram(const std::string& program, const std::vector<std::string>& args,
                 std::string* answer) override {
    // The child may change any file.
    listAhead_.ForgetAll();
    return RunChild(program, args, ProcessContext(), answer);
  }

  uint8_t ShellCall(uint8_t function, uint8_t* request, uint8_t* reply) override {
    if (function == 0x60) return CanonicalShellCall(ProcessContext(), request, reply);
    BackendState& b = Backend();
    if (!b.shellLoaded) {
      b.shellLoaded = true;
      std::string file, error;
      if (ProcessEnv("NWSHELL", &file) && !file.empty()) {
        b.shell.reset(host::LoadNetWareShell(file, &error));
        // A broken bindery file leaves the machine stand-alone, said once.
        if (b.shell == nullptr && !error.empty()) WriteConsole(error, true);
      }
    }
    return host::NetWareShellCall(b.shell.get(), function, request, reply);
  }

  [[noreturn]] void Exit(int code) override {
    ConsoleFlush();
    std::exit(code);
  }

 private:
  static std::vector<ReadAheadFiles::Listed> WithHostPaths(std::vector<std::string> paths) {
    const PathContext context = ProcessContext();
    std::vector<ReadAheadFiles::Listed> files;
    files.reserve(paths.size());
    for (std::string& path : paths) {
      // The spelling as given, which Open tries first; a file that exists
      // only in another spelling is not read ahead and opens as always.
      std::string host;
      if (ExactHostPath(path, context, &host) == kDosOk) files.push_back({std::move(path), std::move(host)});
    }
    return files;
  }

  // As FindMatchingFiles searches first: the directory spelt as given.
  static std::vector<ListAheadDirectories::Listed> WithHostDirectories(std::vector<ListingRequest> searches) {
    const PathContext context = ProcessContext();
    std::vector<ListAheadDirectories::Listed> listings;
    listings.reserve(searches.size());
    for (ListingRequest& search : searches) {
      ListAheadDirectories::Listed listing;
      std::string dir;
      if (!SplitSearchPattern(search.pattern, &dir, &listing.namePattern)) continue;
      if (ExactHostPath(dir, context, &listing.hostDirectory) != kDosOk) continue;
      listing.directoriesOnly = search.directoriesOnly;
      listing.attributeMask = search.directoriesOnly ? search.attributeMask | kAttrDirectory : search.attributeMask;
      listing.pattern = std::move(search.pattern);
      listings.push_back(std::move(listing));
    }
    return listings;
  }

  BackgroundSyncs syncs_;
  ReadAheadFiles readAhead_;
  ListAheadDirectories listAhead_;
};

}  // namespace

Platform& PosixPlatform() {
  static RealPlatform platform;
  return platform;
}

}  // namespace posix

void SetProgramArguments(int argc, char** argv) {
  posix::Backend().argv0 = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  // Standard output closed early (vorlix TOSS | head) is a write error that
  // ends the run in order, not a signal that kills it in the middle.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vorlix
