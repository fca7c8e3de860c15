// DOS path texts to host paths: drives from DOS_DRIVE_X, both separators,
// and case-insensitive lookup of every component of an existing path.
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
  std::unordered_map<std::string, DirectoryEntries> directories;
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

constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;
constexpr size_t kFirstNumberSlots = 8;

size_t NumberSet::Home(uint32_t number) const {
  // Multiplied so that numbers a fixed step apart spread over the table.
  return static_cast<size_t>((uint64_t{number} * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

bool NumberSet::Holds(uint32_t number) const {
  if (number == kFreeSlot) return holdsFreeMark_;
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(number); slots_[i] != kFreeSlot; i = (i + 1) & mask) {
    if (slots_[i] == number) return true;
  }
  return false;
}

bool NumberSet::Add(uint32_t number) {
  if (number == kFreeSlot) {
    if (holdsFreeMark_) return false;
    holdsFreeMark_ = true;
    return true;
  }
  if (Holds(number)) return false;
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = Home(number);
  while (slots_[i] != kFreeSlot) i = (i + 1) & mask;
  slots_[i] = number;
  ++count_;
  return true;
}

bool NumberSet::Remove(uint32_t number) {
  if (number == kFreeSlot) {
    const bool held = holdsFreeMark_;
    holdsFreeMark_ = false;
    return held;
  }
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  size_t hole = Home(number);
  while (slots_[hole] != number) {
    if (slots_[hole] == kFreeSlot) return false;
    hole = (hole + 1) & mask;
  }
  if (--count_ == 0) {
    // Temporary names all go at the end of a packet: so does their table.
    std::vector<uint32_t>().swap(slots_);
    return true;
  }
  // A later number of the cluster moves into the hole unless its home lies
  // between the hole and where it is.
  for (size_t j = (hole + 1) & mask; slots_[j] != kFreeSlot; j = (j + 1) & mask) {
    if (((j - Home(slots_[j])) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = kFreeSlot;
  return true;
}

void NumberSet::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstNumberSlots : old.size() * 2, kFreeSlot);
  const size_t mask = slots_.size() - 1;
  for (uint32_t number : old) {
    if (number == kFreeSlot) continue;
    size_t i = Home(number);
    while (slots_[i] != kFreeSlot) i = (i + 1) & mask;
    slots_[i] = number;
  }
}

namespace {

constexpr size_t kNumberDigits = 8;
constexpr size_t kMostNumberedKinds = 4;  // prefixes and extensions per directory

// Splits `name` into prefix, eight hexadecimal digits and extension (from
// the last dot on, or nothing). `upperOnly`: digits a-f must be upper case.
bool SplitNumbered(std::string_view name, bool upperOnly, std::string_view* prefix, uint32_t* number,
                   std::string_view* suffix) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) dot = name.size();
  if (dot < kNumberDigits || dot - kNumberDigits > 0xFF) return false;
  const size_t at = dot - kNumberDigits;
  uint32_t value = 0;
  for (size_t i = at; i < dot; ++i) {
    const char c = name[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (!upperOnly && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  *prefix = name.substr(0, at);
  *number = value;
  *suffix = name.substr(dot);
  return true;
}

std::string NumberedName(std::string_view prefix, uint32_t number, std::string_view suffix) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(prefix.size() + kNumberDigits + suffix.size());
  name.append(prefix);
  for (int shift = 28; shift >= 0; shift -= 4) name += kDigits[(number >> shift) & 0xF];
  name.append(suffix);
  return name;
}

}  // namespace

DirectoryNames::Numbered* DirectoryNames::NumberedOf(std::string_view prefix, std::string_view suffix) {
  return const_cast<Numbered*>(std::as_const(*this).NumberedOf(prefix, suffix));
}

const DirectoryNames::Numbered* DirectoryNames::NumberedOf(std::string_view prefix, std::string_view suffix) const {
  for (const Numbered& kind : numbered_) {
    const std::string_view affixes = kind.affixes;
    if (kind.prefixSize == prefix.size() && affixes.substr(0, kind.prefixSize) == prefix &&
        affixes.substr(kind.prefixSize) == suffix) {
      return &kind;
    }
  }
  return nullptr;
}

bool DirectoryNames::AddNumbered(const std::string& name) {
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (!SplitNumbered(name, true, &prefix, &number, &suffix)) return false;
  Numbered* kind = NumberedOf(prefix, suffix);
  if (kind == nullptr) {
    if (numbered_.size() == kMostNumberedKinds) return false;
    Numbered added;
    added.affixes = std::string(prefix) + std::string(suffix);
    added.prefixSize = static_cast<uint8_t>(prefix.size());
    numbered_.push_back(std::move(added));
    kind = &numbered_.back();
  }
  // A second entry of one spelling goes with the other names.
  return kind->numbers.Add(number);
}

bool DirectoryNames::RemoveNumbered(const std::string& name) {
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (!SplitNumbered(name, true, &prefix, &number, &suffix)) return false;
  Numbered* kind = NumberedOf(prefix, suffix);
  if (kind == nullptr || !kind->numbers.Remove(number)) return false;
  if (kind->numbers.Empty()) numbered_.erase(numbered_.begin() + (kind - numbered_.data()));
  return true;
}

bool DirectoryNames::HoldsNumbered(const std::string& name) const {
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (numbered_.empty() || !SplitNumbered(name, true, &prefix, &number, &suffix)) return false;
  const Numbered* kind = NumberedOf(prefix, suffix);
  return kind != nullptr && kind->numbers.Holds(number);
}

void DirectoryNames::Add(const std::string& name) {
  if (!AddNumbered(name)) AddOther(name);
}

bool DirectoryNames::Remove(const std::string& name) { return RemoveOther(name) || RemoveNumbered(name); }

bool DirectoryNames::Holds(const std::string& name) const { return HoldsNumbered(name) || HoldsOther(name); }

bool DirectoryNames::Find(const std::string& name, std::string* actual) const {
  std::string best;
  bool found = false;
  std::string_view other;
  if (FindOther(name, &other)) {
    best = std::string(other);
    found = true;
  }
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (!numbered_.empty() && SplitNumbered(name, false, &prefix, &number, &suffix)) {
    for (const Numbered& kind : numbered_) {
      const std::string_view affixes = kind.affixes;
      if (!SameFold(affixes.substr(0, kind.prefixSize), prefix) || !SameFold(affixes.substr(kind.prefixSize), suffix) ||
          !kind.numbers.Holds(number)) {
        continue;
      }
      std::string spelling = NumberedName(affixes.substr(0, kind.prefixSize), number, affixes.substr(kind.prefixSize));
      if (!found || spelling < best) {
        best = std::move(spelling);
        found = true;
      }
    }
  }
  if (found) *actual = std::move(best);
  return found;
}

std::string_view DirectoryNames::NameAt(uint32_t slot) const {
  return std::string_view(bytes_.data() + (slot - kFirstOffset));
}

void DirectoryNames::Clear() { *this = DirectoryNames{}; }

void DirectoryNames::AddOther(const std::string& name) {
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

bool DirectoryNames::RemoveOther(const std::string& name) {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] != kRemovedSlot && NameAt(slots_[i]) == name) {
      slots_[i] = kRemovedSlot;
      --live_;
      removedBytes_ += name.size() + 1;
      // Names that come and go by the thousand: their bytes are dropped
      // once they are a quarter of the block.
      if (removedBytes_ * 4 > bytes_.size()) Rebuild(live_);
      return true;
    }
  }
  return false;
}

bool DirectoryNames::HoldsOther(const std::string& name) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] != kRemovedSlot && NameAt(slots_[i]) == name) return true;
  }
  return false;
}

bool DirectoryNames::FindOther(const std::string& name, std::string_view* actual) const {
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
  if (found) *actual = best;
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
