// DOS path texts to host paths: drives from DOS_DRIVE_X, both separators,
// and case-insensitive lookup of every component of an existing path.
#include <cctype>
#include <cstdint>
#include <mutex>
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
  dev_t device = 0;
  DirectoryNames names;
  // The entries that were not regular files when seen (directories, links,
  // others): a listing of names from the cache must look at them.
  DirectoryNames irregular;
};
// Locked: the threads that list boards ahead of the caller keep what they
// read; everything else runs on the caller's thread.
struct DirectoryCacheState {
  std::mutex mutex;
  std::unordered_map<std::string, DirectoryEntries> directories;
  // Directories where files of ours are being written by other threads:
  // their time changes under us, so it says nothing about others' changes
  // until the writes are done (NoteStagedDone).
  std::unordered_set<std::string> staging;
  // The directory asked about last: a message file's create, sync and rename
  // ask about its board in a row (an element of the map stays where it is).
  std::string lastDirectory;
  DirectoryEntries* last = nullptr;
};
DirectoryCacheState& DirectoryCache() {
  static DirectoryCacheState state;
  return state;
}

// The entries of `dir`, added when new. The caller holds the lock.
DirectoryEntries& EntriesOf(const std::string& dir) {
  DirectoryCacheState& cache = DirectoryCache();
  if (cache.last == nullptr || cache.lastDirectory != dir) {
    cache.last = &cache.directories[dir];
    cache.lastDirectory = dir;
  }
  return *cache.last;
}

// The entries of `dir` when they are known and valid. The caller holds the lock.
DirectoryEntries* ValidEntriesOf(const std::string& dir) {
  DirectoryCacheState& cache = DirectoryCache();
  if (cache.last == nullptr || cache.lastDirectory != dir) {
    auto it = cache.directories.find(dir);
    if (it == cache.directories.end()) return nullptr;
    cache.last = &it->second;
    cache.lastDirectory = dir;
  }
  return cache.last->valid ? cache.last : nullptr;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void AddName(DirectoryEntries& entries, const std::string& name, bool regular = true) {
  entries.names.Add(name);
  if (!regular) entries.irregular.Add(name);
}

bool Scan(const std::string& dir, DirectoryEntries& entries) {
  entries.names.Clear();
  entries.irregular.Clear();
  entries.valid = false;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") AddName(entries, name, e->d_type == DT_REG);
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
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  DirectoryEntries& entries = EntriesOf(dir);
  if (!entries.valid ||
      (!SameTime(entries.mtime, st.st_mtim) && DirectoryCache().staging.count(dir) == 0)) {
    if (!Scan(dir, entries)) return Lookup::kNoDirectory;
    entries.mtime = st.st_mtim;
  }
  entries.device = st.st_dev;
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

// After a change of our own: the cache stays valid when it was valid. The
// caller holds the cache's lock.
DirectoryEntries* CachedParent(const std::string& hostPath, std::string* name) {
  std::string dir;
  SplitParent(hostPath, &dir, name);
  DirectoryEntries* entries = ValidEntriesOf(dir);
  if (entries == nullptr) return nullptr;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    entries->valid = false;
    return nullptr;
  }
  entries->mtime = st.st_mtim;
  entries->device = st.st_dev;
  return entries;
}

void AddEntry(const std::string& hostPath, bool regular) {
  std::string name;
  if (DirectoryEntries* entries = CachedParent(hostPath, &name)) AddName(*entries, name, regular);
}

void RemoveName(DirectoryEntries& entries, const std::string& name, bool* regular = nullptr) {
  // A name we removed that the cache did not know: the cache is out of date.
  if (!entries.names.Remove(name)) entries.valid = false;
  const bool irregular = entries.irregular.Remove(name);
  if (regular != nullptr) *regular = !irregular;
}

void RemoveEntry(const std::string& hostPath, bool* regular = nullptr) {
  std::string name;
  if (DirectoryEntries* entries = CachedParent(hostPath, &name)) RemoveName(*entries, name, regular);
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
  out->plainEntry = out->exists && statKnown && !S_ISLNK(st.st_mode);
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

void NoteEntryAdded(const std::string& hostPath, bool regular) {
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  AddEntry(hostPath, regular);
}

void NoteEntryRemoved(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  RemoveEntry(hostPath);
}

void NoteEntryRenamed(const std::string& fromHost, const std::string& toHost) {
  std::string fromDir, fromName, toDir, toName;
  SplitParent(fromHost, &fromDir, &fromName);
  SplitParent(toHost, &toDir, &toName);
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  // The entry keeps its kind under the new name; unknown, it is looked at.
  bool regular = false;
  if (fromDir != toDir) {
    RemoveEntry(fromHost, &regular);
    AddEntry(toHost, regular);
    return;
  }
  // One directory: one stat brings its cached time up to date.
  if (DirectoryEntries* entries = CachedParent(toHost, &toName)) {
    RemoveName(*entries, fromName, &regular);
    if (entries->valid) AddName(*entries, toName, regular);
  }
}

void NoteEntryStaged(const std::string& hostPath) {
  std::string dir, name;
  SplitParent(hostPath, &dir, &name);
  DirectoryCacheState& cache = DirectoryCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.staging.insert(dir);
  auto it = cache.directories.find(dir);
  if (it != cache.directories.end() && it->second.valid) it->second.names.Add(name);
}

void NoteStagedDone() {
  DirectoryCacheState& cache = DirectoryCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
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

void NoteDirectoryListed(const std::string& hostDir, const struct stat& before, DirectoryNames names,
                         DirectoryNames irregular) {
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  DirectoryEntries& entries = EntriesOf(hostDir);
  entries.names = std::move(names);
  entries.irregular = std::move(irregular);
  entries.mtime = before.st_mtim;
  entries.device = before.st_dev;
  entries.valid = true;
}

bool CachedNameHeld(const std::string& hostDir, const std::string& name) {
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  const DirectoryEntries* entries = ValidEntriesOf(hostDir);
  return entries != nullptr && entries->names.Holds(name);
}

namespace {

// Calls take(entries) under the cache's lock when the cached names of
// `hostDir` are current: the directory still has the time they were cached
// at. False otherwise.
template <typename Take>
bool WithCurrentEntries(const std::string& hostDir, const Take& take) {
  struct stat st;
  {
    std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
    if (ValidEntriesOf(hostDir) == nullptr) return false;
  }
  // The same look at the directory's time as before any lookup of a name.
  if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  const DirectoryEntries* entries = ValidEntriesOf(hostDir);
  if (entries == nullptr || !SameTime(entries->mtime, st.st_mtim)) return false;
  return take(*entries);
}

// At most `most` names are added.
void AddMatching(const DirectoryNames& from, const std::string& namePattern, size_t most,
                 std::vector<std::string>* names) {
  from.ForEach([&](std::string_view name) {
    if (names->size() >= most) return;
    std::string entry(name);
    if (MatchPattern(namePattern, entry)) names->push_back(std::move(entry));
  });
}

}  // namespace

bool CachedNamesMatching(const std::string& hostDir, const std::string& namePattern, std::vector<std::string>* names) {
  names->clear();
  return WithCurrentEntries(hostDir, [&](const DirectoryEntries& entries) {
    bool irregular = false;
    entries.irregular.ForEach([&](std::string_view name) {
      if (MatchPattern(namePattern, std::string(name))) irregular = true;
    });
    if (irregular) return false;
    AddMatching(entries.names, namePattern, SIZE_MAX, names);
    return true;
  });
}

bool CachedEntriesMatching(const std::string& hostDir, const std::string& namePattern, size_t most,
                           std::vector<std::string>* names) {
  names->clear();
  return WithCurrentEntries(hostDir, [&](const DirectoryEntries& entries) {
    // Names staged there may stand for files not written yet.
    if (DirectoryCache().staging.count(hostDir) != 0) return false;
    AddMatching(entries.names, namePattern, most, names);
    return true;
  });
}

bool CachedDirectoryDevice(const std::string& hostDir, dev_t* device) {
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  const DirectoryEntries* entries = ValidEntriesOf(hostDir);
  if (entries == nullptr) return false;
  *device = entries->device;
  return true;
}

void ResetDirectoryCache() {
  std::lock_guard<std::mutex> lock(DirectoryCache().mutex);
  DirectoryCache().directories.clear();
  DirectoryCache().staging.clear();
  DirectoryCache().last = nullptr;
}

}  // namespace vorlix::posix