// Files with DOS path texts: the part of the platform that a second backend
// writes first. Paths are mapped as platform.md says ("\" and "/", drives from
// DOS_DRIVE_X, names found whatever their case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace vorlix {

// DOS file attributes.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// One entry of a directory search.
struct FoundFile {
  std::string name;  // as the host spells it, without directory
  uint8_t attributes = 0;
  uint64_t size = 0;
  uint32_t dosDateTime = 0;
  // What the backend listed beyond the attributes (POSIX: the permission
  // bits of a regular file), handed back in an AttributeChange so that the
  // file is not looked at again; 0 when nothing was kept.
  uint32_t listedBits = 0;
};

// One directory search: pattern is directory + "\" + name pattern with "*"
// and "?" ("C:\IN\*.pkt").
struct ListingRequest {
  std::string pattern;
  uint8_t attributeMask = 0;
  bool directoriesOnly = false;  // only the directories; files are not looked at
  // Only the names are wanted (and which entries are directories or hidden):
  // a backend may leave the size, the date and the read-only and archive
  // bits of a file at 0 instead of looking at each file.
  bool namesOnly = false;
};

// One change of FileSystem::SetAttributesOfAll.
struct AttributeChange {
  std::string path;
  uint8_t attributes = 0;
  uint32_t listedBits = 0;  // from the file's FoundFile, or 0
};

// A file whose queued sync failed (FileSystem::FinishSyncs).
struct SyncFailure {
  uint64_t ticket = 0;
  DosError error = kDosOk;
};

// A whole new file for FileSystem::StageNewFile.
struct StagedFile {
  std::string path;
  std::string bytes;
  uint8_t attributes = 0;
  uint64_t ticket = 0;  // its name in the sync round it joins
};

// How a staged file went, when not simply well (FileSystem::JoinStaged).
struct StageFailure {
  uint64_t ticket = 0;
  std::string path;
  // kDosOk: the file is there, only its attributes could not be set
  // (`attributesError`). kDosFileExists: the name is taken and nothing was
  // made. Else nothing of the file is left.
  DosError error = kDosOk;
  bool created = false;  // the error came writing or closing the file, not creating it
  DosError attributesError = kDosOk;
  std::string bytes;  // handed back, to be written under another name
};

// An open file of bytes (record size 1).
class ByteFile {
 public:
  virtual ~ByteFile() = default;
  // Reads up to n bytes; *got < n only at the end of the file. Failure: 100.
  virtual DosError Read(void* data, size_t n, size_t* got) = 0;
  // Writes all n bytes; a short write (disk full) is 101, never silent.
  virtual DosError Write(const void* data, size_t n) = 0;
  virtual DosError Seek(uint64_t offset) = 0;
  virtual DosError Position(uint64_t* offset) = 0;
  virtual DosError Size(uint64_t* size) = 0;
  // Makes the data written so far durable.
  virtual DosError Sync() = 0;
  virtual DosError Close() = 0;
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

// Whether a list of work ahead replaces the one before or goes after it.
enum class AheadList { kReplace, kMore };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // 2: the file is missing; 3: its directory or drive is; 5: a directory, or
  // a read-only file opened for writing (whoever runs the program).
  virtual DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) = 0;
  // Entries whose attributes carry bits outside `attributeMask` (directory,
  // hidden, system) are left out; normal, read-only and archive files are
  // always listed. Entries come sorted by name (ASCII, case-insensitive), so
  // runs are reproducible whatever order the host keeps. No match: 0 and an
  // empty list; 3 when the directory does not exist.
  virtual DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) = 0;
  virtual DosError GetAttributes(const std::string& path, uint8_t* attributes) = 0;
  // Sets the attributes; nothing else of the file changes.
  virtual DosError SetAttributes(const std::string& path, uint8_t attributes) = 0;
  // Never replaces an existing target: 80 when `to` exists in any spelling.
  virtual DosError Rename(const std::string& from, const std::string& to) = 0;
  // 5 for a read-only file or a directory, as on DOS.
  virtual DosError Remove(const std::string& path) = 0;
  // 80 when the name exists.
  virtual DosError MakeDirectory(const std::string& path) = 0;
  // Makes the directory's entries (new names, removals) durable.
  virtual DosError SyncDirectory(const std::string& path) = 0;
  // Resolved absolute host path; "\\host\rest" on a network file system;
  // "" for a path on an unknown drive.
  virtual std::string CanonicalPath(const std::string& path) = 0;
  // Takes an exclusive lock on the whole file `path` (created when missing)
  // without waiting: 33 when another process holds it. It holds on network
  // file systems, and the host lets it go when the process dies, however it
  // dies. The file is never read or written.
  virtual DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) = 0;

  // --- with a default a backend may do better
  // SetAttributes of many files (a scan marks thousands sent): the result of
  // each, in their order. With listedBits the file need not be looked at
  // again; 2 when it is gone.
  virtual std::vector<DosError> SetAttributesOfAll(const std::vector<AttributeChange>& changes);
  // Adds the complete, closed file `path` (the file only, not its name) to
  // the sync round that FinishSyncs ends; `ticket` names it there. A backend
  // may sync it at once, while the caller writes the next files, or sync the
  // whole file system that holds it when the round ends (one sync, however
  // many files). Nothing but reading may be done with the file before
  // FinishSyncs. The default syncs at once.
  virtual void SyncLater(const std::string& path, uint64_t ticket);
  // Ends the round: every file of it is durable, or its ticket is among the
  // failures, which come in the order of their tickets.
  virtual std::vector<SyncFailure> FinishSyncs();
  // SyncDirectory of each directory, the result of each in their order; a
  // backend may sync each file system that holds them once instead.
  virtual std::vector<DosError> SyncDirectories(const std::vector<std::string>& paths);

  // Creates the new file `file.path` (never replacing one), writes its bytes,
  // sets its attributes, closes it and adds it to the sync round under its
  // ticket (SyncLater), at once or on a writer thread while the caller goes
  // on. What waits is bounded (about a MB): beyond it the call writes a file
  // itself before it returns. Nothing may be done with the file, nor with
  // another of the same name, before JoinStaged. kDosOk, or the error of a
  // staged file that failed since the last join other than by its name being
  // taken (a hint to join now). The default writes at once.
  virtual DosError StageNewFile(StagedFile file);
  // Waits for every staged file: the failures come in the order of their
  // tickets.
  virtual std::vector<StageFailure> JoinStaged();

  // --- hints, which any file system may ignore (the defaults do): the files
  // about to be opened for reading and the searches about to be made, in
  // this order. Whatever is done ahead gives exactly what the call itself
  // would give when it comes.
  virtual void ReadAhead(std::vector<std::string> paths, AheadList list = AheadList::kReplace);
  virtual void ListAhead(std::vector<ListingRequest> searches, AheadList list = AheadList::kReplace);

  // --- for work ahead on other threads (ReadAheadFileSystem). Both may be
  // called from any thread, at the same time as each other and as any other
  // call; they change nothing and look only at the spelling as given. The
  // defaults do nothing, so nothing is done ahead.
  // The bytes of the regular file `path` when it holds at most `most` bytes;
  // false otherwise, or when it cannot be read whole.
  virtual bool ReadWhole(const std::string& path, size_t most, std::string* bytes);
  // What Find(search) lists, when no more than mostEntries names match;
  // false otherwise, or when the directory cannot be listed.
  virtual bool ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found);

  // --- shorthands
  DosError FindFiles(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) {
    return Find(ListingRequest{pattern, attributeMask, false}, found);
  }
  // The directories among what FindFiles(pattern, attributeMask | directory)
  // lists; files are passed over without looking at them.
  DosError FindDirectories(const std::string& pattern, uint8_t attributeMask, std::vector<FoundFile>* found) {
    return Find(ListingRequest{pattern, attributeMask, true}, found);
  }
  void ReadAheadMore(std::vector<std::string> paths) { ReadAhead(std::move(paths), AheadList::kMore); }
  void ListAheadMore(std::vector<ListingRequest> searches) { ListAhead(std::move(searches), AheadList::kMore); }

 private:
  std::vector<SyncFailure> syncFailures_;  // of the default SyncLater
  std::vector<StageFailure> stageFailures_;  // of the default StageNewFile
};

}  // namespace vorlix
