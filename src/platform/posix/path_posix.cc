// DOS path texts to host paths: drives from DOS_DRIVE_X, both separators,
// and case-insensitive lookup of every component of an existing path.
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

namespace {

// The names of one directory's entries. A big noticeboard is scanned once;
// afterwards a name that does not exist costs one stat of the directory.
struct DirectoryEntries {
  bool valid = false;
  timespec mtime{};
  DirectoryNames names;
};
struct DirectoryCacheState {
  std::unordered_map<std::string, DirectoryEntries> directories;
  // Directories where files of ours are being written by other threads:
  // their time changes under us, so it says nothing about others' changes
  // until the writes are done (NoteStagedDone).
  std::unordered_set<std::string> staging;
};
DirectoryCacheState& DirectoryCache() {
  static DirectoryCacheState state;
  return state;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void AddName(DirectoryEntries& entries, const std::string& name) { entries.names.Add(name); }

bool Scan(const std::string& dir, DirectoryEntries& entries) {
  entries.names.Clear();
  entries.valid = false;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") AddName(entries, name);
  }
  ::closedir(d);
  entries.valid = true;
  return true;
}

enum class Lookup { kFound, kMissing, kNoDirectory };

// Finds `name` case-insensitively among the entries of `dir`; `known` is an
// lstat of `dir` already made (or nullptr). With `exactFirst` the exact
// spelling wins when it is there, as an lstat of it would have found it.
Lookup FindEntry(const std::string& dir, const std::string& name, const struct stat* known, bool exactFirst,
                 std::string* actual) {
  struct stat st;
  if (known != nullptr && S_ISDIR(known->st_mode)) {
    st = *known;  // not a link: its stat is the same
  } else if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Lookup::kNoDirectory;
  }
  DirectoryEntries& entries = DirectoryCache().directories[dir];
  if (!entries.valid ||
      (!SameTime(entries.mtime, st.st_mtim) && DirectoryCache().staging.count(dir) == 0)) {
    if (!Scan(dir, entries)) return Lookup::kNoDirectory;
    entries.mtime = st.st_mtim;
  }
  if (exactFirst && entries.names.Holds(name)) {
    *actual = name;
    return Lookup::kFound;
  }
  return entries.names.Find(name, actual) ? Lookup::kFound : Lookup::kMissing;
}

// Resolves parts[0..n) under base. Returns whether the entry exists; *host is
// its spelling on the host, or the resolved directory plus the given name.
// *st is set (and *statKnown true) when the entry was found by an lstat.
// `exactMissing`: the exact spelling was just found missing, so it is not
// looked up again.
bool Resolve(const std::string& base, const std::vector<std::string>& parts, size_t n,
             std::string* host, bool* parentExists, struct stat* st, bool* statKnown, bool exactMissing = false) {
  *host = JoinAll(base, parts, n);
  *statKnown = false;
  if (!exactMissing && ::lstat(host->c_str(), st) == 0) {
    *parentExists = true;
    *statKnown = true;
    return true;
  }
  if (n == 0) {
    *parentExists = false;
    return false;
  }
  std::string parent;
  bool grandParent = false;
  struct stat parentStat;
  bool parentStatKnown = false;
  if (!Resolve(base, parts, n - 1, &parent, &grandParent, &parentStat, &parentStatKnown)) {
    *host = Join(parent, parts[n - 1]);
    *parentExists = false;
    return false;
  }
  std::string actual;
  switch (FindEntry(parent, parts[n - 1], parentStatKnown ? &parentStat : nullptr, exactMissing, &actual)) {
    case Lookup::kFound:
      *host = Join(parent, actual);
      *parentExists = true;
      return true;
    case Lookup::kMissing:
      *host = Join(parent, parts[n - 1]);
      *parentExists = true;
      return false;
    case Lookup::kNoDirectory:
      break;
  }
  *host = Join(parent, parts[n - 1]);
  *parentExists = false;
  return false;
}

// After a change of our own: the cache stays valid when it was valid.
DirectoryEntries* CachedParent(const std::string& hostPath, std::string* name) {
  std::string dir;
  SplitParent(hostPath, &dir, name);
  auto it = DirectoryCache().directories.find(dir);
  if (it == DirectoryCache().directories.end() || !it->second.valid) return nullptr;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    it->second.valid = false;
    return nullptr;
  }
  it->second.mtime = st.st_mtim;
  return &it->second;
}

}  // namespace

DosError MapPath(const std::string& dosPath, const PathContext& context, MappedPath* out, bool exactMissing) {
  *out = MappedPath{};
  // Kept from call to call on each thread: a toss maps every file's path
  // several times, and the components of one are spelt like the last's.
  thread_local std::string base;
  thread_local std::vector<std::string> parts;
  const DosError rc = SplitDosPath(dosPath, context, &base, &parts);
  if (rc != kDosOk) return rc;
  struct stat st;
  bool statKnown = false;
  out->exists = Resolve(base, parts, parts.size(), &out->host, &out->parentExists, &st, &statKnown, exactMissing);
  return kDosOk;
}

DosError MapExisting(const std::string& dosPath, const PathContext& context, std::string* host) {
  MappedPath mapped;
  const DosError rc = MapPath(dosPath, context, &mapped);
  if (rc != kDosOk) return rc;
  *host = mapped.host;
  if (mapped.exists) return kDosOk;
  return mapped.parentExists ? kDosFileNotFound : kDosPathNotFound;
}

void NoteEntryAdded(const std::string& hostPath) {
  std::string name;
  if (DirectoryEntries* entries = CachedParent(hostPath, &name)) AddName(*entries, name);
}

namespace {

void RemoveName(DirectoryEntries& entries, const std::string& name) {
  // A name we removed that the cache did not know: the cache is out of date.
  if (!entries.names.Remove(name)) entries.valid = false;
}

}  // namespace

void NoteEntryRemoved(const std::string& hostPath) {
  std::string name;
  if (DirectoryEntries* entries = CachedParent(hostPath, &name)) RemoveName(*entries, name);
}

void NoteEntryRenamed(const std::string& fromHost, const std::string& toHost) {
  std::string fromDir, fromName, toDir, toName;
  SplitParent(fromHost, &fromDir, &fromName);
  SplitParent(toHost, &toDir, &toName);
  if (fromDir != toDir) {
    NoteEntryRemoved(fromHost);
    NoteEntryAdded(toHost);
    return;
  }
  // One directory: one stat brings its cached time up to date.
  if (DirectoryEntries* entries = CachedParent(toHost, &toName)) {
    RemoveName(*entries, fromName);
    if (entries->valid) AddName(*entries, toName);
  }
}

void NoteEntryStaged(const std::string& hostPath) {
  std::string dir, name;
  SplitParent(hostPath, &dir, &name);
  DirectoryCacheState& cache = DirectoryCache();
  cache.staging.insert(dir);
  auto it = cache.directories.find(dir);
  if (it != cache.directories.end() && it->second.valid) AddName(it->second, name);
}

void NoteStagedDone() {
  DirectoryCacheState& cache = DirectoryCache();
  for (const std::string& dir : cache.staging) {
    auto it = cache.directories.find(dir);
    if (it == cache.directories.end() || !it->second.valid) continue;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
      it->second.mtime = st.st_mtim;
    } else {
      it->second.valid = false;
    }
  }
  cache.staging.clear();
}

void NoteDirectoryListed(const std::string& hostDir, const timespec& mtime, const std::vector<std::string>& names) {
  DirectoryEntries& entries = DirectoryCache().directories[hostDir];
  entries.names.Clear();
  for (const std::string& name : names) AddName(entries, name);
  entries.mtime = mtime;
  entries.valid = true;
}

bool CachedNameHeld(const std::string& hostDir, const std::string& name) {
  auto it = DirectoryCache().directories.find(hostDir);
  return it != DirectoryCache().directories.end() && it->second.valid && it->second.names.Holds(name);
}

void ResetDirectoryCache() {
  DirectoryCache().directories.clear();
  DirectoryCache().staging.clear();
}

}  // namespace vorlix::posix