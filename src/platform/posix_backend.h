// The pieces of the POSIX backend, shared by the real platform and the test
// double so both map paths and touch files in exactly the same way. Grouped by
// the file that defines them. Only src/platform/ includes this header.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vorlix::posix {

// Reads one environment variable; false when it is not set.
using EnvLookup = std::function<bool(const std::string& name, std::string* value)>;

// --- error_posix.cc
enum class IoStep { kPath, kRead, kWrite };
// The DOS error number of errno value `err`. ENOENT is 2 when the directory
// of `hostPath` exists, else 3. Reads fail with 100, writes with 101.
int DosError(int err, IoStep step = IoStep::kPath, const std::string& hostPath = {});

// --- path_posix.cc
// Where the path mapping reads its settings from.
struct PathContext {
  EnvLookup env;
  std::string cwd;  // base of relative host paths; "" = the working directory
};
struct MappedPath {
  std::string host;           // the host path (existing spelling where found)
  bool exists = false;        // the whole path names an existing entry
  bool parentExists = false;  // the directory it would be created in exists
};
// Maps a DOS path text to a host path, looking each component up with its
// exact spelling, then case-insensitively. 3 for an unknown drive or an empty
// path; 0 otherwise (whether the entry exists is in *out). `exactMissing`:
// the caller has just found the exact spelling missing, which saves a stat.
int MapPath(const std::string& dosPath, const PathContext& context, MappedPath* out, bool exactMissing = false);
// The host path of a DOS path text spelt exactly as given, without touching
// the disk; 3 for an unknown drive or an empty path.
int ExactHostPath(const std::string& dosPath, const PathContext& context, std::string* host);
// The same for a path that must exist: 2 or 3 when it does not.
int MapExisting(const std::string& dosPath, const PathContext& context, std::string* host);
// Keeps the directory cache true to what this process did to a directory.
void NoteEntryAdded(const std::string& hostPath);
void NoteEntryRemoved(const std::string& hostPath);
void NoteEntryRenamed(const std::string& fromHost, const std::string& toHost);
// Forgets every cached directory (tests that change files behind our back).
void ResetDirectoryCache();
// ASCII lower case of a name, for case-insensitive comparisons.
std::string FoldName(const std::string& name);
// A set of 32-bit numbers: open addressing with linear probing, where a
// removal moves the rest of its cluster back instead of leaving a mark.
class NumberSet {
 public:
  bool Holds(uint32_t number) const;
  // False when it was there already.
  bool Add(uint32_t number);
  bool Remove(uint32_t number);
  bool Empty() const { return count_ == 0 && !holdsFreeMark_; }

 private:
  size_t Home(uint32_t number) const;
  void Grow();
  std::vector<uint32_t> slots_;  // kFreeSlot where free
  size_t count_ = 0;             // numbers in slots_
  bool holdsFreeMark_ = false;   // the number that marks a free slot is in the set
};

// The entry names of one directory, found case-insensitively. Message files
// are named by eight upper-case hexadecimal digits (after a prefix, before
// the extension): those names are kept as numbers, one set per prefix and
// extension, so that a board of many thousand files costs a few bytes per
// file. Other names go in an open addressing table over one block of name
// bytes.
class DirectoryNames {
 public:
  // Another entry; two spellings of one name are two entries.
  void Add(const std::string& name);
  // Removes the entry spelt exactly `name`; false when there is none.
  bool Remove(const std::string& name);
  // Whether an entry is spelt exactly `name`.
  bool Holds(const std::string& name) const;
  // The smallest spelling (in byte order) that folds as `name` does; false
  // when there is none.
  bool Find(const std::string& name, std::string* actual) const;
  void Clear();

 private:
  // The names of one prefix and extension, spelt exactly.
  struct Numbered {
    std::string affixes;  // prefix and extension
    uint8_t prefixSize = 0;
    NumberSet numbers;
  };
  Numbered* NumberedOf(std::string_view prefix, std::string_view suffix);
  const Numbered* NumberedOf(std::string_view prefix, std::string_view suffix) const;
  bool AddNumbered(const std::string& name);
  bool RemoveNumbered(const std::string& name);
  bool HoldsNumbered(const std::string& name) const;
  void AddOther(const std::string& name);
  bool RemoveOther(const std::string& name);
  bool HoldsOther(const std::string& name) const;
  bool FindOther(const std::string& name, std::string_view* actual) const;
  std::string_view NameAt(uint32_t slot) const;
  void Rebuild(size_t entries);
  std::vector<Numbered> numbered_;
  std::vector<char> bytes_;       // the other names, each ended by a NUL
  std::vector<uint32_t> slots_;   // 0 empty, 1 removed, else offset + 2 in bytes_ (below 4 GB)
  size_t used_ = 0;               // slots not empty
  size_t live_ = 0;               // entries
  size_t removedBytes_ = 0;       // bytes of removed names, dropped at the next rebuild
};

// --- threads_posix.cc
// Calls step(0) .. step(count - 1), each once, on the calling thread and up to
// mostThreads - 1 others, one more for every enoughForAThread items; returns
// when all are done. The steps must only make system calls on host paths.
void ForEachOnThreads(size_t count, size_t mostThreads, size_t enoughForAThread,
                      const std::function<void(size_t)>& step);

// --- files_posix.cc
int OpenFile(const std::string& path, OpenMode mode, const PathContext& context,
             std::unique_ptr<ByteFile>* file);
int RemoveFile(const std::string& path, const PathContext& context);
int RenameFile(const std::string& from, const std::string& to, const PathContext& context);
int LinkFile(const std::string& from, const std::string& to, const PathContext& context);
int GetFileAttributes(const std::string& path, const PathContext& context, uint8_t* attributes);
int SetFileAttributes(const std::string& path, const PathContext& context, uint8_t attributes);
int SetListedFileAttributes(const std::string& path, const PathContext& context, uint16_t hostMode,
                            uint8_t attributes);
// SetListedFileAttributes of each file, the changes made on a few threads.
std::vector<int> SetListedFileAttributesOfAll(const std::vector<ListedAttributes>& files, const PathContext& context);
int MakeDir(const std::string& path, const PathContext& context);
int SyncDir(const std::string& path, const PathContext& context);
// Local time of a file time as a DOS packed date-time (before 1980: 1.1.1980).
uint32_t DosTimeOf(time_t t);

// --- lock_posix.cc
// Platform::TryLockFile.
int LockFile(const std::string& path, const PathContext& context, std::unique_ptr<FileLock>* lock);
// Waits, also through signals that interrupt the wait.
void SleepFor(uint32_t milliseconds);

// --- find_posix.cc
// Whole-name match of "*" and "?", ASCII case-insensitive; a pattern ending in
// ".*" also matches the name without an extension ("*.*" matches every name).
bool MatchPattern(const std::string& pattern, const std::string& name);
// directoriesOnly: only the directories, files not looked at.
int FindMatchingFiles(const std::string& pattern, uint8_t attributeMask, const PathContext& context,
                      std::vector<FoundFile>* found, bool directoriesOnly = false);
// "dir\names" as the directory and the name pattern; false when the name
// pattern is empty.
bool SplitSearchPattern(const std::string& pattern, std::string* dir, std::string* namePattern);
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
// DOS function 60h: NUL-terminated path at request[0], canonical form
// NUL-terminated into reply from offset 0. Returns AL.
uint8_t CanonicalShellCall(const PathContext& context, const uint8_t* request, uint8_t* reply);

// --- child_posix.cc
// Starts `program` (a DOS path text) directly with `args`, the argument equal
// to kAnswerBufferArgument replaced by the number of a pipe's write end; reads
// the answer (up to NUL or end, at most 255 bytes) and waits for the child.
int RunChild(const std::string& program, const std::vector<std::string>& args,
             const PathContext& context, std::string* answer);

// --- console_posix.cc
// Console bytes as they go to standard output: control bytes become "?" on a
// terminal; code page bytes become UTF-8 when the locale's codeset is UTF-8.
std::string ConsoleBytes(const std::string& bytes, uint16_t codePage, bool utf8Locale, bool terminal);
// True when a codeset name (nl_langinfo(CODESET)) means UTF-8.
bool IsUtf8Codeset(const std::string& codeset);
int ConsoleWrite(const std::string& bytes, bool endLine, uint16_t codePage);
int ConsoleFlush();
bool ConsoleReadLine(std::string* line);

// --- backend_posix.cc
// The real platform, one per process.
Platform& PosixPlatform();

// --- program_posix.cc
// argv[0] made absolute when it holds "/", else the first PATH directory that
// holds an executable of that name; `argv0` itself when none does.
std::string ProgramPathFrom(const std::string& argv0, const std::string& cwd, const std::string& path);
std::string ProgramPathOfProcess();
std::string CurrentDirectory();

}  // namespace vorlix::posix
