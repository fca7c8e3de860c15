// DOS path texts to host paths: drives from DOS_DRIVE_X, both separators,
// and case-insensitive lookup of every component of an existing path.
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/posix_backend.h"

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
  std::map<std::string, DirectoryEntries> directories;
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
  if (!entries.valid || !SameTime(entries.mtime, st.st_mtim)) {
    if (!Scan(dir, entries)) return Lookup::kNoDirectory;
    entries.mtime = st.st_mtim;
  }
  if (exactFirst && entries.names.Holds(name)) {
    *actual = name;
    return Lookup::kFound;
  }
  return entries.names.Find(name, actual) ? Lookup::kFound : Lookup::kMissing;
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

std::string JoinAll(const std::string& base, const std::vector<std::string>& parts, size_t n) {
  size_t length = base.size();
  for (size_t i = 0; i < n; ++i) length += parts[i].size() + 1;
  std::string path;
  path.reserve(length);
  path = base;
  for (size_t i = 0; i < n; ++i) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += parts[i];
  }
  return path.empty() ? "." : path;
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

void SplitParent(const std::string& hostPath, std::string* dir, std::string* name) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = hostPath;
  } else {
    *dir = slash == 0 ? "/" : hostPath.substr(0, slash);
    *name = hostPath.substr(slash + 1);
  }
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

namespace {

constexpr uint32_t kEmptySlot = 0;
constexpr uint32_t kRemovedSlot = 1;
constexpr uint32_t kFirstOffset = 2;  // slots hold offset + 2

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t FoldedHash(std::string_view name) {
  size_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(LowerByte(c))) * 1099511628211ull;
  return h;
}

// Appends without doubling the block: the names of all boards stay in memory.
void AppendName(std::vector<char>& bytes, std::string_view name) {
  const size_t needed = bytes.size() + name.size() + 1;
  if (needed > bytes.capacity()) bytes.reserve(needed + bytes.size() / 4 + 64);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back('\0');
}

bool SameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerByte(a[i]) != LowerByte(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view DirectoryNames::NameAt(uint32_t slot) const {
  return std::string_view(bytes_.data() + (slot - kFirstOffset));
}

void DirectoryNames::Clear() { *this = DirectoryNames{}; }

void DirectoryNames::Add(const std::string& name) {
  if ((used_ + 1) * 4 > slots_.size() * 3) Rebuild(live_ + 1);
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == kEmptySlot || slots_[i] == kRemovedSlot) {
      if (slots_[i] == kEmptySlot) ++used_;
      slots_[i] = static_cast<uint32_t>(bytes_.size() + kFirstOffset);
      AppendName(bytes_, name);
      ++live_;
      return;
    }
  }
}

bool DirectoryNames::Remove(const std::string& name) {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] != kRemovedSlot && NameAt(slots_[i]) == name) {
      slots_[i] = kRemovedSlot;
      --live_;
      removedBytes_ += name.size() + 1;
      // Temporary names come and go by the thousand: their bytes are dropped
      // once they are a quarter of the block.
      if (removedBytes_ * 4 > bytes_.size()) Rebuild(live_);
      return true;
    }
  }
  return false;
}

bool DirectoryNames::Holds(const std::string& name) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] != kRemovedSlot && NameAt(slots_[i]) == name) return true;
  }
  return false;
}

bool DirectoryNames::Find(const std::string& name, std::string* actual) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  bool found = false;
  std::string_view best;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] == kRemovedSlot) continue;
    std::string_view entry = NameAt(slots_[i]);
    if (SameFold(entry, name) && (!found || entry < best)) {
      best = entry;
      found = true;
    }
  }
  if (found) *actual = std::string(best);
  return found;
}

void DirectoryNames::Rebuild(size_t entries) {
  size_t size = 16;
  while (size < entries * 2) size *= 2;  // at most half full afterwards
  std::vector<uint32_t> old;
  old.swap(slots_);
  std::vector<char> oldBytes;
  oldBytes.swap(bytes_);
  slots_.assign(size, kEmptySlot);
  bytes_.reserve(oldBytes.size() - removedBytes_);
  used_ = 0;
  live_ = 0;
  removedBytes_ = 0;
  const size_t mask = size - 1;
  for (uint32_t slot : old) {
    if (slot == kEmptySlot || slot == kRemovedSlot) continue;
    std::string_view name(oldBytes.data() + (slot - kFirstOffset));
    size_t i = FoldedHash(name) & mask;
    while (slots_[i] != kEmptySlot) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(bytes_.size() + kFirstOffset);
    AppendName(bytes_, name);
    ++used_;
    ++live_;
  }
}

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

namespace {

// The drive or base directory of a DOS path and its components.
int SplitDosPath(const std::string& dosPath, const PathContext& context, std::string* baseOut,
                 std::vector<std::string>* partsOut) {
  if (dosPath.empty()) return kDosPathNotFound;
  std::string base;
  size_t start = 0;
  if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    std::string name = "DOS_DRIVE_";
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
    if (!context.env || !context.env(name, &base) || base.empty()) return kDosPathNotFound;
    start = 2;
  } else if (dosPath[0] == '/' || dosPath[0] == '\\') {
    base = "/";
  } else {
    base = context.cwd;
  }
  std::vector<std::string>& parts = *partsOut;
  parts.clear();
  size_t from = start;
  for (size_t i = start; i <= dosPath.size(); ++i) {
    if (i == dosPath.size() || dosPath[i] == '/' || dosPath[i] == '\\') {
      if (i > from) parts.emplace_back(dosPath, from, i - from);
      from = i + 1;
    }
  }
  *baseOut = std::move(base);
  return kDosOk;
}

}  // namespace

int ExactHostPath(const std::string& dosPath, const PathContext& context, std::string* host) {
  std::string base;
  std::vector<std::string> parts;
  int rc = SplitDosPath(dosPath, context, &base, &parts);
  if (rc != kDosOk) return rc;
  *host = JoinAll(base, parts, parts.size());
  return kDosOk;
}

int MapPath(const std::string& dosPath, const PathContext& context, MappedPath* out, bool exactMissing) {
  *out = MappedPath{};
  std::string base;
  std::vector<std::string> parts;
  int rc = SplitDosPath(dosPath, context, &base, &parts);
  if (rc != kDosOk) return rc;
  struct stat st;
  bool statKnown = false;
  out->exists = Resolve(base, parts, parts.size(), &out->host, &out->parentExists, &st, &statKnown, exactMissing);
  return kDosOk;
}

int MapExisting(const std::string& dosPath, const PathContext& context, std::string* host) {
  MappedPath mapped;
  int rc = MapPath(dosPath, context, &mapped);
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

void ResetDirectoryCache() { DirectoryCache().directories.clear(); }

}  // namespace vorlix::posix
