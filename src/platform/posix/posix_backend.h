// The pieces of the POSIX backend: only what calls POSIX. Grouped by the file
// that defines them. Only src/platform/ includes this header.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/directory_names.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "platform/staged_writer.h"

namespace vorlix::posix {

using host::DirectoryNames;
using host::EnvLookup;
using host::ExactHostPath;
using host::FoldName;
using host::Join;
using host::JoinAll;
using host::MatchPattern;
using host::PathContext;
using host::SplitDosPath;
using host::SplitParent;
using host::SplitSearchPattern;

// --- error_posix.cc
enum class IoStep { kPath, kRead, kWrite };
// The DOS error number of errno value `err`. ENOENT is 2 when the directory
// of `hostPath` exists, else 3. Reads fail with 100, writes with 101.
DosError ErrnoToDos(int err, IoStep step = IoStep::kPath, const std::string& hostPath = {});

// --- path_posix.cc
struct MappedPath {
  std::string host;           // the host path (existing spelling where found)
  bool exists = false;        // the whole path names an existing entry
  bool parentExists = false;  // the directory it would be created in exists
  bool plainEntry = false;    // found by an lstat of `host`, and not a link
};
// Maps a DOS path text to a host path, looking each component up with its
// exact spelling, then case-insensitively. 3 for an unknown drive or an empty
// path; 0 otherwise (whether the entry exists is in *out). `exactMissing`:
// the caller has just found the exact spelling missing, which saves a stat.
DosError MapPath(const std::string& dosPath, const PathContext& context, MappedPath* out, bool exactMissing = false);
// The same for a path that must exist: 2 or 3 when it does not.
DosError MapExisting(const std::string& dosPath, const PathContext& context, std::string* host);
// Keeps the directory cache true to what this process did to a directory.
// `regular`: the new entry is a regular file.
void NoteEntryAdded(const std::string& hostPath, bool regular = true);
void NoteEntryRemoved(const std::string& hostPath);
void NoteEntryRenamed(const std::string& fromHost, const std::string& toHost);
// A file of the host path `hostPath` is being created on another thread:
// its name is cached now, and the directory's time is no guide to others'
// changes until NoteStagedDone, when every such file is there.
void NoteEntryStaged(const std::string& hostPath);
void NoteStagedDone();
// Whether the cached names of the host directory `hostDir` (as checked by the
// last lookup there) hold `name` spelt exactly.
bool CachedNameHeld(const std::string& hostDir, const std::string& name);
// Every name of the host directory `hostDir`, listed while it looked as
// `before` says (kept compact from the first: a board of many thousand
// files is read into no list of texts); `irregular`: those that were not
// regular files. They are the
// directory's cached names from now on (on any thread).
void NoteDirectoryListed(const std::string& hostDir, const struct stat& before, DirectoryNames names,
                         DirectoryNames irregular);
// The cached names of `hostDir` that match `namePattern`, when the directory
// still has the time they were cached at and none of them is other than a
// regular file; false otherwise (the directory is to be read).
bool CachedNamesMatching(const std::string& hostDir, const std::string& namePattern, std::vector<std::string>* names);
// The same for a listing that looks at every entry it gives: the cached
// names that match, whatever kind of entry each was, at most `most` of them
// (a listing too big to be done ahead stops at one more than it may hold).
bool CachedEntriesMatching(const std::string& hostDir, const std::string& namePattern, size_t most,
                           std::vector<std::string>* names);
// The device of the host directory `hostDir` when its names are cached.
bool CachedDirectoryDevice(const std::string& hostDir, dev_t* device);
// Forgets every cached directory (tests that change files behind our back).
void ResetDirectoryCache();

// --- files_posix.cc
// A file that OpenFile created: its host path and mode as created.
struct CreatedFile {
  std::string host;  // empty: no file was created
  mode_t mode = 0;
};
DosError OpenFile(const std::string& path, OpenMode mode, const PathContext& context, std::unique_ptr<ByteFile>* file,
                  CreatedFile* created = nullptr);
DosError RemoveFile(const std::string& path, const PathContext& context);
DosError RenameFile(const std::string& from, const std::string& to, const PathContext& context);
// SetFileAttributes of the file OpenFile just created, whose mode is known;
// `created` follows the change.
DosError SetCreatedFileAttributes(CreatedFile* created, uint8_t attributes);
DosError GetFileAttributes(const std::string& path, const PathContext& context, uint8_t* attributes);
DosError SetFileAttributes(const std::string& path, const PathContext& context, uint8_t attributes);
// SetFileAttributes of each file, the changes of listed files made on a few
// threads; the host paths of the files changed under their exact spelling go
// to *changedHosts when given.
std::vector<DosError> SetFileAttributesOfAll(const std::vector<AttributeChange>& changes, const PathContext& context,
                                             std::vector<std::string>* changedHosts = nullptr);
// Creates the new host file write.host (never replacing one), writes its
// bytes, sets its attributes and closes it, on any thread; a file that
// cannot be written whole is removed again.
host::StagedOutcome WriteNewHostFile(const host::StagedWrite& write);
// The cores this process may run on (its affinity mask), at least 1.
size_t UsableCores();
// The threads that write staged files: a core is left to the caller.
size_t StagedWriterThreads();
DosError MakeDir(const std::string& path, const PathContext& context);
DosError SyncDir(const std::string& path, const PathContext& context);
// fsync of the host directory `host`.
DosError SyncHostDirectory(const std::string& host);
// fsync of the host file `host`.
DosError SyncHostFile(const std::string& host);
// The fields of a broken-down local time.
DateTime DateTimeOf(const struct tm& tm);
// Local time of a file time as a DOS packed date-time (before 1980: 1.1.1980).
uint32_t DosTimeOf(time_t t);
// The whole regular file `host` when it holds at most `most` bytes and reads
// as exactly as many bytes as its size says; false otherwise.
bool ReadWholeFile(const std::string& host, size_t most, std::string* bytes);

// --- lock_posix.cc
// FileSystem::TryLockFile: a POSIX record lock.
DosError LockFile(const std::string& path, const PathContext& context, std::unique_ptr<FileLock>* lock);
// Waits, also through signals that interrupt the wait.
void SleepFor(uint32_t milliseconds);

// --- find_posix.cc
DosError FindMatchingFiles(const ListingRequest& search, const PathContext& context, std::vector<FoundFile>* found);
// What FindMatchingFiles lists of the host directory `host`, on any thread;
// false when it cannot be opened or has more than mostEntries matching names
// (0: any number).
bool ListHostDirectory(const std::string& host, const std::string& namePattern, uint8_t attributeMask,
                       bool directoriesOnly, size_t mostEntries, std::vector<FoundFile>* found);

// --- canonical_posix.cc
// realpath of the mapped path (of its longest existing part, the rest
// appended); on a cifs/smb3/nfs mount "\\host\share\rest".
std::string CanonicalHostPath(const std::string& dosPath, const PathContext& context);
// The form of `resolved` given the text of /proc/self/mounts.
std::string NetworkForm(const std::string& resolved, const std::string& mounts);

// --- child_posix.cc
// Starts `program` (a DOS path text) directly with `args`, the argument equal
// to kAnswerBufferArgument replaced by the number of a pipe's write end; reads
// the answer (up to NUL or end, at most 255 bytes) and waits for the child.
DosError RunChild(const std::string& program, const std::vector<std::string>& args, const PathContext& context,
                  std::string* answer);

// --- console_posix.cc
// Console bytes as they go to standard output: control bytes become "?" on a
// terminal; code page bytes become UTF-8 when the locale's codeset is UTF-8.
std::string ConsoleBytes(const std::string& bytes, uint16_t codePage, bool utf8Locale, bool terminal);
// True when a codeset name (nl_langinfo(CODESET)) means UTF-8.
bool IsUtf8Codeset(const std::string& codeset);
DosError ConsoleWrite(const std::string& bytes, bool endLine, uint16_t codePage);
DosError ConsoleFlush();
bool ConsoleReadLine(std::string* line);

// --- file_system_posix.cc
// The files of the host, with DOS paths mapped by `context`.
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(PathContext context);
  ~PosixFileSystem() override;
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
  std::vector<DosError> SyncDirectories(const std::vector<std::string>& paths) override;
  DosError StageNewFile(StagedFile file) override;
  std::vector<StageFailure> JoinStaged() override;
  bool ReadWhole(const std::string& path, size_t most, std::string* bytes) override;
  bool ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) override;

 private:
  struct Syncs;
  // The host path of `path` when it names the file created last (and not
  // renamed or removed since); empty otherwise.
  std::string CreatedHost(const std::string& path) const;
  PathContext context_;
  std::unique_ptr<Syncs> syncs_;
  CreatedFile created_;
};

// --- program_posix.cc
// argv[0] made absolute when it holds "/", else the first PATH directory that
// holds an executable of that name; `argv0` itself when none does.
std::string ProgramPathFrom(const std::string& argv0, const std::string& cwd, const std::string& path);
std::string ProgramPathOfProcess();
std::string CurrentDirectory();

}  // namespace vorlix::posix
