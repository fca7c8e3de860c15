// The one door to the operating system: files with DOS path texts, attributes,
// country, code page, keyboard, clock, environment, child programs and the
// NetWare shell. Nothing outside src/platform/ calls the operating system.
//
// Every call that can fail returns a DOS error number (0 = success); errno
// becomes a DOS error number in exactly one place of the POSIX backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"

namespace vorlix {

// DOS error numbers. The exit code of an input/output error stop is one of them.
enum : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNoMemory = 8,
  kDosGeneralFailure = 31,
  kDosLockViolation = 33,
  kDosFileExists = 80,
  kDosReadFault = 100,
  kDosWriteFault = 101,
};

// DOS file attributes.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// The country-information record of DOS function 38h, with the country code.
struct CountryInfo {
  int16_t countryCode = 0;
  uint16_t dateOrder = 1;  // 0 = M-D-Y, 1 = D-M-Y, 2 = Y-M-D
  uint8_t currency[5] = {'$', 0, 0, 0, 0};
  uint8_t thousandsSeparator[2] = {' ', 0};
  uint8_t decimalSeparator[2] = {'.', 0};
  uint8_t dateSeparator[2] = {'-', 0};
  uint8_t timeSeparator[2] = {':', 0};
  uint8_t currencyFormat = 1;
  uint8_t currencyDigits = 2;
  uint8_t timeFormat = 1;  // bit 0 set = 24-hour clock
  bool hasCaseMap = false;  // the case-map routine of DOS older than 3.30
  uint8_t listSeparator[2] = {';', 0};
  uint8_t reserved[10] = {};
};

// One entry of a directory search.
struct FoundFile {
  std::string name;  // as the host spells it, without directory
  uint8_t attributes = 0;
  uint64_t size = 0;
  uint32_t dosDateTime = 0;
  uint16_t hostMode = 0;  // the host's permission bits as listed, for SetListedAttributes
};

// One file for Platform::SetListedAttributesOfAll.
struct ListedAttributes {
  std::string path;
  uint16_t hostMode = 0;  // from its FoundFile
  uint8_t attributes = 0;
};

// One directory search for Platform::ListAhead.
struct ListingRequest {
  std::string pattern;
  uint8_t attributeMask = 0;
  bool directoriesOnly = false;  // FindDirectories rather than FindFiles
};

// A file whose queued sync failed (Platform::FinishSyncs).
struct SyncFailure {
  uint64_t ticket = 0;
  int error = 0;
};

// An open file of bytes (record size 1).
class ByteFile {
 public:
  virtual ~ByteFile() = default;
  // Reads up to n bytes; *got < n only at the end of the file. Failure: 100.
  virtual int Read(void* data, size_t n, size_t* got) = 0;
  // Writes all n bytes; a short write (disk full) is 101, never silent.
  virtual int Write(const void* data, size_t n) = 0;
  virtual int Seek(uint64_t offset) = 0;
  virtual int Position(uint64_t* offset) = 0;
  virtual int Size(uint64_t* size) = 0;
  // Makes the data written so far durable.
  virtual int Sync() = 0;
  virtual int Close() = 0;
};

// A lock held on a file until it is destroyed or the process ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class OpenMode {
  kRead,       // existing file, read-only access
  kReadWrite,  // existing file
  kCreate,     // create or truncate, write
  kCreateNew,  // create, write; 80 when the name exists (never replaces)
  kAppend,     // existing file, write at its end; 2 when missing
};

// Marks the argument of RunProgram that the platform replaces by the decimal
// number of the answer pipe's write end.
inline constexpr const char* kAnswerBufferArgument = "\x01" "ANSWER-BUFFER";

class Platform {
 public:
  virtual ~Platform() = default;

  // --- where the program is, environment
  // The program's own path: argv[0] made absolute, or found on PATH.
  virtual std::string ProgramPath() = 0;
  // False when the variable is not set.
  virtual bool GetEnv(const std::string& name, std::string* value) = 0;

  // --- files (paths are DOS path texts, mapped as platform.md says)
  // 2: the file is missing; 3: its directory or drive is; 5: a directory, or
  // a read-only file opened for writing (whoever runs the program).
  virtual int Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) = 0;
  // 5 for a read-only file or a directory, as on DOS.
  virtual int Remove(const std::string& path) = 0;
  // Never replaces an existing target: 80 when `to` exists.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Gives `to` as a second name of the complete file `from` (no replace: 80).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int GetAttributes(const std::string& path, uint8_t* attributes) = 0;
  virtual int SetAttributes(const std::string& path, uint8_t attributes) = 0;
  // SetAttributes for a file as FindFiles listed it (hostMode from its
  // FoundFile): the bits the attributes do not cover are taken from the
  // listing, so the file is not looked at again. 2 when it is gone; 0, and
  // nothing done, when the listed bits already match.
  virtual int SetListedAttributes(const std::string& path, uint16_t hostMode, uint8_t attributes) = 0;
  // SetListedAttributes for many files, several at a time: the result of
  // each, in their order.
  virtual std::vector<int> SetListedAttributesOfAll(const std::vector<ListedAttributes>& files);
  // pattern: directory + "\" + name pattern with "*" and "?" ("C:\IN\*.pkt").
  // Entries whose attributes carry bits outside `attributeMask` (directory,
  // hidden, system) are left out; normal, read-only and archive files are
  // always listed. Entries come sorted by name (ASCII, case-insensitive), so
  // runs are reproducible whatever order the host file system keeps. No
  // match: 0 and an empty list; 3 when the directory does not exist.
  virtual int FindFiles(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) = 0;
  // The directories among what FindFiles(pattern, attributeMask | directory)
  // lists; files are passed over without looking at them, so a board of many
  // thousand messages costs only its listing.
  virtual int FindDirectories(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) = 0;
  virtual int MakeDirectory(const std::string& path) = 0;
  // Makes the directory's entries (new names, removals) durable.
  virtual int SyncDirectory(const std::string& path) = 0;
  // Queues a sync of the complete, closed file `path` (the file only, not its
  // name in the directory), which may run in the background while the caller
  // writes the next files; `ticket` names it in FinishSyncs. Nothing done
  // with the file but reading it may come before FinishSyncs.
  virtual void SyncLater(const std::string& path, uint64_t ticket);
  // Waits for every queued sync: the tickets of the files whose sync failed,
  // in the order they were queued.
  virtual std::vector<SyncFailure> FinishSyncs();
  // The files that are about to be opened for reading, in this order: they
  // may be read ahead in the background. An Open(kRead) of one of them gives
  // its bytes as they were read; anything else opens as always.
  virtual void ReadAhead(std::vector<std::string> paths);
  // More files to be read after those of the last ReadAhead.
  virtual void ReadAheadMore(std::vector<std::string> paths);
  // The directory searches about to be made, in this order: they may be
  // made in the background, and the FindFiles or FindDirectories of the same
  // pattern and mask gives what they found. Any change of a file or
  // directory through the platform drops what was listed and not yet asked
  // for, which is then searched as always.
  virtual void ListAhead(std::vector<ListingRequest> searches);
  // More searches to be made after those of the last ListAhead.
  virtual void ListAheadMore(std::vector<ListingRequest> searches);
  // Resolved absolute host path; "\\host\rest" on a network file system;
  // "" for a path on an unknown drive.
  virtual std::string CanonicalPath(const std::string& path) = 0;
  // Takes an exclusive lock on the whole file `path` (created when missing)
  // without waiting: 33 when another process holds it. A POSIX record lock,
  // so that it holds on network file systems and the kernel lets it go when
  // the process dies, however it dies. The file is never read or written.
  virtual int TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) = 0;

  // --- console
  // Writes bytes of the console's code page to standard output, converted as
  // platform.md section 6 says; endLine adds the line end ("\n").
  virtual int WriteConsole(const std::string& bytes, bool endLine) = 0;
  virtual int FlushConsole() = 0;
  // One line from standard input; false at its end.
  virtual bool ReadConsoleLine(std::string* line) = 0;

  // --- country, code page, keyboard, DOS version
  virtual uint16_t DosVersion() = 0;  // major * 256 + minor
  virtual CountryInfo Country() = 0;
  virtual uint16_t ActiveCodePage() = 0;
  // The 128 upper-case entries for bytes 128..255 of a code page (DOS 65h,
  // id 2); false for a code page without a national table.
  virtual bool UpperCaseTable(uint16_t codePage, uint8_t table[128]) = 0;
  // The case-map routine of the country record (DOS older than 3.30).
  virtual uint8_t CaseMap(uint8_t c) = 0;
  // Two-letter layout of the resident keyboard driver, "" when none.
  virtual std::string KeyboardLayout() = 0;

  // --- time, memory
  virtual DateTime Now() = 0;
  // Waits this long.
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual void MemoryAvailable(uint64_t* total, uint64_t* largest) = 0;

  // --- child programs: started directly, never through a shell. The argument
  // kAnswerBufferArgument becomes the number of a pipe whose text (up to a NUL
  // or its end, at most 255 bytes) is returned in *answer. Waits for the end.
  virtual int RunProgram(const std::string& program, const std::vector<std::string>& args,
                         std::string* answer) = 0;

  // --- NetWare shell and DOS function 60h: interrupt 21h with AH = function
  // (E3h, E1h, DCh, 60h), DS:SI = request (301 bytes), ES:DI = reply (1000
  // bytes). Returns AL.
  virtual uint8_t ShellCall(uint8_t function, uint8_t* request, uint8_t* reply) = 0;

  // --- end of the process; flushes the console first.
  [[noreturn]] virtual void Exit(int code) = 0;

 private:
  std::vector<SyncFailure> syncFailures_;  // of the default SyncLater, which syncs at once
};

// The platform in use: the POSIX backend unless a test installed another.
Platform& Os();
// Installs `platform` (nullptr: the POSIX backend again). For tests.
void SetPlatform(Platform* platform);
// The command line of the process, for ProgramPath. main calls it first.
void SetProgramArguments(int argc, char** argv);

// Text files on top of ByteFile: lines end at CR LF, LF or a lone CR; ^Z ends
// the file. Written lines end with CR LF.
class TextReader {
 public:
  explicit TextReader(std::unique_ptr<ByteFile> file);
  // False at the end of the file (or ^Z). Read errors: *error = 100.
  bool ReadLine(std::string* line, int* error = nullptr);
  ByteFile* file() { return file_.get(); }
  int Close();

 private:
  bool Fill(int* error);
  std::unique_ptr<ByteFile> file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

// Opens a text file for reading (read-only access).
int OpenTextRead(const std::string& path, std::unique_ptr<TextReader>* reader);
// Writes `line` + CR LF.
int WriteTextLine(ByteFile& file, const std::string& line);

}  // namespace vorlix
