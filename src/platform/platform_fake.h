// The test double of the platform, shared by all tests. It is the host
// (clock, environment, console, exit), the shell and a forwarding wrapper in
// front of the file system: files live in a MemoryFileSystem, or for the
// platform's own and the end-to-end tests in a scoped temporary directory
// of the real disk, reached through the backend's own file system (POSIX or
// Win32: the double itself calls no operating system). A test overrides any one call to make it fail (LevelDB's
// EnvWrapper), or chooses the Write call that fails. Installs itself on
// construction and restores the platform before it on destruction.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system_wrapper.h"
#include "platform/platform.h"

namespace vorlix::testing {

// Thrown by FakePlatform::Exit so a test can see the exit code.
struct ExitCalled {
  int code;
};

enum class Storage { kMemory, kDisk };

class MemoryFileSystem;

class FakePlatform : public FileSystemWrapper, public Host, public Shell {
  // First: `profile` refers into it.
  Platform platform_;

 public:
  explicit FakePlatform(Storage storage = Storage::kMemory);
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // The directory that relative paths are taken from, ending in "/".
  const std::string& root() const { return root_; }
  // root() + relative.
  std::string Path(const std::string& relative) const;
  void WriteFile(const std::string& relative, const std::string& bytes);
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative);
  // Names in a directory (relative to root), sorted.
  std::vector<std::string> List(const std::string& relative) const;
  // Copies the files of a real host directory whose names match `pattern`
  // ("pm-*") into memory under the same path (the built resource files);
  // nothing to do on the real disk. The number copied.
  size_t CopyFromDisk(const std::string& hostDirectory, const std::string& pattern);
  // The files in memory; null on the real disk.
  MemoryFileSystem* memory() { return memory_.get(); }
  // The file system behind the wrapper.
  FileSystem& inner() { return *target(); }

  // --- settings a test may change
  std::string programPath;                  // default: root() + "vorlix"
  std::map<std::string, std::string> env;   // the whole environment
  DateTime now;                             // fixed clock, default 21 Dec 1994 16:03:58
  DosProfile& profile;                      // of the installed platform; country 1, code page 437
  std::vector<std::string> consoleInput;    // lines for ReadConsoleLine

  // --- what happened
  std::string console;  // bytes written to the console, "\n" line ends, unconverted
  // `console` split at its line ends; an unfinished last line is kept.
  std::vector<std::string> ConsoleLines() const;
  std::vector<int> exitCodes;
  // The lists given to ReadAhead, each with what ReadAheadMore added to it;
  // the double reads nothing ahead, so their files open as always.
  std::vector<std::vector<std::string>> readAheadLists;
  // How many paths each call of ReadAhead or ReadAheadMore handed over.
  std::vector<size_t> readAheadCalls;
  // The patterns given to ListAhead and ListAheadMore, in the same way; a
  // search for directories ends in " (directories)".
  std::vector<std::vector<std::string>> listAheadLists;

  // --- injected failures: the n-th Write call from now (0 = the next) fails
  // with `error` after storing `partialBytes` of it.
  void FailWrite(int n, DosError error = kDosWriteFault, size_t partialBytes = 0);
  int writeCalls = 0;
  // Not 0: every Sync of a file fails with this error.
  DosError syncError = kDosOk;
  // The sync round: directories (relative to root, "" for all of it) that
  // are each a file system whose whole sync the double models, as the host
  // does for the local ones: a round syncs each once. Files elsewhere are on
  // a file system of unknown type and are synced one by one.
  std::vector<std::string> wholeSyncSystems;
  // What was made durable and named, in order: "file P" (one file), "system
  // S" (an entry of wholeSyncSystems), "directory P" and "name P" (a rename
  // to P), P the host path.
  std::vector<std::string> syncLog;
  // Another process holds every file lock until the double has slept this
  // long in all (Sleep only counts, it does not wait).
  uint64_t locksHeldElsewhereMs = 0;
  uint64_t sleptMs = 0;

  // A simulated file server from bindery text (platform.md section 11).
  bool SetBindery(const std::string& binderyText);

  // --- FileSystem: what the wrapper does itself; the rest goes to inner()
  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override;
  // Synced at once through Open, so that an injected sync error holds for them too.
  DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  void SyncLater(const std::string& path, uint64_t ticket) override;
  std::vector<SyncFailure> FinishSyncs() override;
  DosError SyncDirectory(const std::string& path) override;
  std::vector<DosError> SyncDirectories(const std::vector<std::string>& paths) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  // Written at once through Open, so that an injected write error holds for
  // them too.
  DosError StageNewFile(StagedFile file) override { return FileSystem::StageNewFile(std::move(file)); }
  std::vector<StageFailure> JoinStaged() override { return FileSystem::JoinStaged(); }
  // Recorded, not done.
  void ReadAhead(std::vector<std::string> paths, AheadList list = AheadList::kReplace) override;
  void ListAhead(std::vector<ListingRequest> searches, AheadList list = AheadList::kReplace) override;

  // --- Host
  std::string ProgramPath() override;
  bool GetEnv(const std::string& name, std::string* value) override;
  DateTime Now() override;
  void Sleep(uint32_t milliseconds) override;
  void MemoryAvailable(uint64_t* total, uint64_t* largest) override;
  DosError WriteConsole(const std::string& bytes, bool endLine) override;
  DosError FlushConsole() override;
  bool ReadConsoleLine(std::string* line) override;
  // On the real disk a real child; in memory there is no program to start: 2.
  DosError RunProgram(const std::string& program, const std::vector<std::string>& args,
                      std::string* answer) override;
  [[noreturn]] void Exit(int code) override;

  // --- Shell
  uint8_t Call(uint8_t function, const ShellRequest& request, ShellReply& reply) override;

 private:
  struct Impl;
  // The entry of wholeSyncSystems that holds `path`; -1 for none.
  int WholeSyncSystemOf(const std::string& path);
  std::vector<std::vector<uint64_t>> roundTickets_;  // per wholeSyncSystems entry
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<MemoryFileSystem> memory_;
  std::unique_ptr<FileSystem> disk_;
  std::string root_;
};

}  // namespace vorlix::testing
