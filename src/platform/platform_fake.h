// The test double of the platform, shared by all tests. Files live in a scoped
// temporary directory (so the real path mapping runs); clock, country, code
// page, keyboard, DOS version, environment, console and exit are the test's.
// Installs itself on construction and restores the real backend on destruction.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vorlix::testing {

// Thrown by FakePlatform::Exit so a test can see the exit code.
struct ExitCalled {
  int code;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // Host path of the temporary directory, ending in "/".
  const std::string& root() const { return root_; }
  // root() + relative.
  std::string Path(const std::string& relative) const;
  void WriteFile(const std::string& relative, const std::string& bytes);
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative);
  // Names in a directory (relative to root), sorted.
  std::vector<std::string> List(const std::string& relative) const;

  // --- settings a test may change
  std::string programPath;                  // default: root() + "vorlix"
  std::map<std::string, std::string> env;   // the whole environment
  DateTime now;                             // fixed clock, default 21 Dec 1994 16:03:58
  CountryInfo country;                      // default: the record of country 1
  uint16_t codePage = 437;
  uint16_t dosVersion = 0x0616;             // 6.22
  std::string keyboard;                     // "" = no keyboard driver
  bool useNetWareShell = false;             // true: bindery from SetBindery
  std::vector<std::string> consoleInput;    // lines for ReadConsoleLine

  // --- what happened
  std::string console;  // bytes written to the console, "\n" line ends, unconverted
  // `console` split at its line ends; an unfinished last line is kept.
  std::vector<std::string> ConsoleLines() const;
  std::vector<int> exitCodes;
  // The lists given to ReadAhead, each with what ReadAheadMore added to it;
  // the double reads nothing ahead, so their files open as always.
  std::vector<std::vector<std::string>> readAheadLists;
  // The patterns given to ListAhead and ListAheadMore, in the same way; a
  // search for directories ends in " (directories)".
  std::vector<std::vector<std::string>> listAheadLists;

  // --- injected failures: the n-th Write call from now (0 = the next) fails
  // with `error` after storing `partialBytes` of it.
  void FailWrite(int n, int error = kDosWriteFault, size_t partialBytes = 0);
  int writeCalls = 0;
  // Not 0: every Sync of a file fails with this error.
  int syncError = 0;
  // Another process holds every file lock until the double has slept this
  // long in all (Sleep only counts, it does not wait).
  uint64_t locksHeldElsewhereMs = 0;
  uint64_t sleptMs = 0;

  // A simulated file server from bindery text (platform.md section 11).
  bool SetBindery(const std::string& binderyText);

  // --- Platform
  std::string ProgramPath() override;
  bool GetEnv(const std::string& name, std::string* value) override;
  int Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int GetAttributes(const std::string& path, uint8_t* attributes) override;
  int SetAttributes(const std::string& path, uint8_t attributes) override;
  int SetListedAttributes(const std::string& path, uint16_t hostMode, uint8_t attributes) override;
  std::vector<int> SetListedAttributesOfAll(const std::vector<ListedAttributes>& files) override;
  int FindFiles(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) override;
  int FindDirectories(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) override;
  int MakeDirectory(const std::string& path) override;
  int SyncDirectory(const std::string& path) override;
  void ReadAhead(std::vector<std::string> paths) override;
  void ReadAheadMore(std::vector<std::string> paths) override;
  void ListAhead(std::vector<ListingRequest> searches) override;
  void ListAheadMore(std::vector<ListingRequest> searches) override;
  std::string CanonicalPath(const std::string& path) override;
  int TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  int WriteConsole(const std::string& bytes, bool endLine) override;
  int FlushConsole() override;
  bool ReadConsoleLine(std::string* line) override;
  uint16_t DosVersion() override;
  CountryInfo Country() override;
  uint16_t ActiveCodePage() override;
  bool UpperCaseTable(uint16_t codePage, uint8_t table[128]) override;
  uint8_t CaseMap(uint8_t c) override;
  std::string KeyboardLayout() override;
  DateTime Now() override;
  void Sleep(uint32_t milliseconds) override;
  void MemoryAvailable(uint64_t* total, uint64_t* largest) override;
  int RunProgram(const std::string& program, const std::vector<std::string>& args,
                 std::string* answer) override;
  uint8_t ShellCall(uint8_t function, uint8_t* request, uint8_t* reply) override;
  [[noreturn]] void Exit(int code) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string root_;
};

}  // namespace vorlix::testing
