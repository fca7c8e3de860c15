// The pieces of the Win32 backend: only what calls Win32. Grouped by the file
// that defines them. Only src/platform/ includes this header, and it includes
// no Windows header: the names of <windows.h> (and its macros, WriteConsole,
// GetFileAttributes ...) stay inside the .cc files of this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_tables.h"
#include "platform/platform.h"

namespace vorlix::win32 {

using host::EnvLookup;
using host::PathContext;

// --- text_win32.cc
// Path texts, arguments and names are bytes of the ANSI code page (CP_ACP),
// which the narrow calls of every other Windows program use as well, Pegasus
// Mail's included. False when the bytes are no text of that code page.
bool WideFromAnsi(const std::string& bytes, std::wstring* wide);
// False when a character has no byte of the ANSI code page (the bytes then
// hold "?" in its place).
bool AnsiFromWide(const std::wstring& wide, std::string* bytes);
// Where a failure happened: reads fail with 100, writes with 101 (disk full
// included), paths with the DOS code of the error.
enum class IoStep { kPath, kRead, kWrite };
// The DOS error of a Win32 error code. The codes below 89 are those of DOS
// and stay; 183 (already exists) is 80; names and paths that cannot be are 3.
DosError Win32ErrorToDos(uint32_t error, IoStep step = IoStep::kPath);
// Win32ErrorToDos(GetLastError()).
DosError LastErrorToDos(IoStep step = IoStep::kPath);
// True inside wine (ntdll exports wine_get_version), which cannot show some
// of what Windows does (the archive attribute, durability).
bool RunningUnderWine();

// --- path_win32.cc
// The host path text of a DOS path text: "X:" is the directory DOS_DRIVE_X
// names when it is set, else the drive itself; "/" becomes "\", doubled
// separators go; a relative path is taken from context.cwd when it is set.
// 3 for an empty path. No disk is touched.
DosError HostPathText(const std::string& dosPath, const PathContext& context, std::string* host);
// The form a Win32 call takes for a host path text: wide, and with "\\?\"
// (or "\\?\UNC\") in front when it is too long for the plain form.
DosError ApiPath(const std::string& host, std::wstring* api);
// HostPathText and ApiPath together.
DosError MapPath(const std::string& dosPath, const PathContext& context, std::wstring* api);
// The DOS error of `error` for the entry `api`: "not found" is 3 when the
// directory it would be in is missing as well (wine says 2 for a file on a
// drive that does not exist, Windows 3).
DosError MissingToDos(const std::wstring& api, uint32_t error);
// The host path text for the API form, without a "\\?\" prefix.
std::wstring WithoutLongPrefix(const std::wstring& api);
// host + "\" + name.
std::string JoinHost(const std::string& host, const std::string& name);

// --- files_win32.cc
DosError OpenFile(const std::string& path, OpenMode mode, const PathContext& context, std::unique_ptr<ByteFile>* file);
DosError RemoveFile(const std::string& path, const PathContext& context);
DosError RenameFile(const std::string& from, const std::string& to, const PathContext& context);
DosError GetAttributesOf(const std::string& path, const PathContext& context, uint8_t* attributes);
DosError SetAttributesOf(const std::string& path, const PathContext& context, uint8_t attributes);
std::vector<DosError> SetAttributesOfEach(const std::vector<AttributeChange>& changes, const PathContext& context);
DosError MakeDir(const std::string& path, const PathContext& context);
DosError SyncDir(const std::string& path, const PathContext& context);
// FlushFileBuffers of the existing file `path`.
DosError SyncFile(const std::string& path, const PathContext& context);
// The whole regular file when it holds at most `most` bytes; false otherwise.
bool ReadWholeFile(const std::string& path, const PathContext& context, size_t most, std::string* bytes);
// The DOS attributes of Win32 attributes of the entry `name`: a name that
// begins with "." is hidden as well, as on every other host.
uint8_t DosAttributesOf(uint32_t win32Attributes, const std::string& name);
// The Win32 attributes `win32Attributes` with the read-only and archive
// attributes of `attributes`; hidden and system stay as they are.
uint32_t WithDosAttributes(uint32_t win32Attributes, uint8_t attributes);
// A DOS packed local date-time of a FILETIME (100 ns since 1601, UTC);
// before 1980: 1.1.1980.
uint32_t DosTimeOfFileTime(uint64_t fileTime);

// --- find_win32.cc
// FoundFile::listedBits of a listed file: its Win32 attributes with this mark
// (no attribute of Win32), so that even a file without any is told apart
// from one that was not listed.
inline constexpr uint32_t kListedMark = 0x80000000u;
DosError FindMatchingFiles(const ListingRequest& search, const PathContext& context, std::vector<FoundFile>* found);
// FindMatchingFiles when no more than mostEntries names match (0: any number);
// false otherwise, or when the directory cannot be listed.
bool ListWholeDirectory(const ListingRequest& search, const PathContext& context, size_t mostEntries,
                        std::vector<FoundFile>* found);

// --- canonical_win32.cc
// The final path of the longest existing part (the rest appended): "C:\..."
// on a local disk, "\\host\share\..." on a network share; "" when no part of
// it exists (an unknown drive).
std::string CanonicalHostPath(const std::string& dosPath, const PathContext& context);
// The text form of a final path as GetFinalPathNameByHandleW gives it.
std::string FinalPathText(const std::wstring& final);

// --- lock_win32.cc
// FileSystem::TryLockFile: LockFileEx over the whole file, never waiting.
DosError LockWholeFile(const std::string& path, const PathContext& context, std::unique_ptr<FileLock>* lock);

// --- child_win32.cc
// One argument as CommandLineToArgvW (and the C runtime) reads it back.
std::string QuoteArgument(const std::string& arg);
// The command line of `program` (quoted as a program name is: no escapes)
// with `args`.
std::string CommandLineOf(const std::string& program, const std::vector<std::string>& args);
// True for a program that only cmd.exe runs (.bat, .cmd).
bool IsBatchProgram(const std::string& host);
// Starts `program` with CreateProcessW (never through cmd.exe), the argument
// kAnswerBufferArgument replaced by the number of the inherited write handle
// of a pipe; reads the answer (up to NUL or end, at most 255 bytes) and waits
// for the child.
DosError RunChild(const std::string& program, const std::vector<std::string>& args, const PathContext& context,
                  std::string* answer);

// --- console_win32.cc
// The text a console shows for bytes of DOS code page `codePage`: control
// bytes as "?", so that no escape sequence of a received message reaches
// the console.
std::wstring ConsoleText(const std::string& bytes, uint16_t codePage);
DosError ConsoleWrite(const std::string& bytes, bool endLine, uint16_t codePage);
DosError ConsoleFlush();
bool ConsoleReadLine(std::string* line);
// Looks at standard output again at the next write (tests that replace it).
void ForgetConsole();

// --- host_win32.cc
bool ProcessEnv(const std::string& name, std::string* value);
std::string ProgramPathOfProcess();
DateTime LocalNow();
void SleepFor(uint32_t milliseconds);
uint64_t AvailableMemory();
// The cores this process may run on (its affinity mask), at least 1.
size_t UsableCores();
// Country and code page: DOS_COUNTRY when it is set and well formed, else the
// country of the user's locale (a name such as "cs-CZ") with the OEM code
// page of the system.
host::CountrySetting CountryOfSystem(const EnvLookup& env, const std::string& localeName, uint16_t oemCodePage);
// The user's locale name and the OEM code page.
std::string SystemLocaleName();
uint16_t SystemOemCodePage();

// --- file_system_win32.cc
// The files of the host, with DOS paths mapped by `context`.
class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(PathContext context);
  ~Win32FileSystem() override;
  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override;
  DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) override;
  DosError GetAttributes(const std::string& path, uint8_t* attributes) override;
  DosError SetAttributes(const std::string& path, uint8_t attributes) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  DosError MakeDirectory(const std::string& path) override;
  DosError SyncDirectory(const std::string& path) override;
  std::string CanonicalPath(const std::string& path) override;
  DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  std::vector<DosError> SetAttributesOfAll(const std::vector<AttributeChange>& changes) override;
  void SyncLater(const std::string& path, uint64_t ticket) override;
  std::vector<SyncFailure> FinishSyncs() override;
  bool ReadWhole(const std::string& path, size_t most, std::string* bytes) override;
  bool ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) override;

 private:
  PathContext context_;
  std::vector<SyncFailure> failures_;
};

}  // namespace vorlix::win32
