// Directory search: "*" and "?" over the whole name, case-insensitive,
// entries sorted by name so that runs are reproducible.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_backend.h"
#include "platform/threads.h"

namespace vorlix::posix {

namespace {

// The entries of a big directory are looked at a chunk at a time, each
// chunk's stats shared among a few threads: a board of thousands of messages
// is listed in a fraction of the time one stat after the other takes.
constexpr size_t kStatChunk = 1024;
constexpr size_t kStatThreads = 4;
constexpr size_t kEnoughForAThread = 128;

struct Looked {
  std::string name;
  bool found = false;  // false: vanished, or a dangling link
  struct stat st {};
};

void StatAll(int dfd, std::vector<Looked>* chunk) {
  const size_t threads = host::ThreadsFor(kStatThreads, UsableCores());
  host::ForEachOnThreads(chunk->size(), threads, kEnoughForAThread, [dfd, chunk](size_t k) {
    Looked& l = (*chunk)[k];
    l.found = ::fstatat(dfd, l.name.c_str(), &l.st, 0) == 0;
  });
}

// The entry a stat found as a listing gives it; false when it is left out.
bool AsFoundFile(Looked& l, uint8_t attributeMask, bool directoriesOnly, FoundFile* f) {
  if (!l.found) return false;
  const struct stat& st = l.st;
  if (directoriesOnly && !S_ISDIR(st.st_mode)) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;  // devices, sockets, pipes
  if ((st.st_mode & S_IWUSR) == 0) f->attributes |= kAttrReadOnly;
  if (S_ISDIR(st.st_mode)) f->attributes |= kAttrDirectory;
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0) f->attributes |= kAttrArchive;
  if (l.name[0] == '.') f->attributes |= kAttrHidden;
  const uint8_t kSpecial = kAttrDirectory | kAttrHidden | kAttrSystem;
  if ((f->attributes & kSpecial & ~attributeMask) != 0) return false;
  f->size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  f->dosDateTime = DosTimeOf(st.st_mtime);
  if (S_ISREG(st.st_mode)) f->listedBits = static_cast<uint32_t>(st.st_mode & 07777);
  f->name = std::move(l.name);
  return true;
}

// The entries of a listing as they come, in pieces that never move: a
// board of thousands of files is then held once and a piece, not twice over
// while one vector grows into the next.
class ListedPieces {
 public:
  void Add(FoundFile f) {
    if (pieces_.empty() || pieces_.back().size() == pieces_.back().capacity()) {
      pieces_.emplace_back();
      pieces_.back().reserve(std::clamp<size_t>(count_, kFirstPiece, kStatChunk));
    }
    pieces_.back().push_back(std::move(f));
    ++count_;
  }
  size_t size() const { return count_; }
  // Appends them all to *found, each piece let go once it is moved.
  void MoveTo(std::vector<FoundFile>* found) {
    found->reserve(found->size() + count_);
    for (std::vector<FoundFile>& piece : pieces_) {
      for (FoundFile& f : piece) found->push_back(std::move(f));
      std::vector<FoundFile>().swap(piece);
    }
    pieces_.clear();
    count_ = 0;
  }

 private:
  static constexpr size_t kFirstPiece = 16;
  std::vector<std::vector<FoundFile>> pieces_;
  size_t count_ = 0;
};

// A regular file known by its name alone, which it takes: hidden when it is
// a dot-name; false when the attribute mask does not admit that.
bool RegularByName(std::string& name, uint8_t attributeMask, FoundFile* f) {
  if (name[0] == '.') f->attributes = kAttrHidden;
  if ((f->attributes & ~attributeMask) != 0) return false;
  f->name = std::move(name);
  return true;
}

// Looks at the named entries of the directory dfd a chunk at a time and
// hands each one a listing gives to add; empties *names.
template <typename Add>
void LookAtNamed(int dfd, uint8_t attributeMask, bool directoriesOnly, std::vector<std::string>* names,
                 std::vector<Looked>* chunk, const Add& add) {
  for (size_t first = 0; first < names->size(); first += kStatChunk) {
    chunk->clear();
    for (size_t i = first; i < names->size() && i < first + kStatChunk; ++i) {
      chunk->push_back(Looked{std::move((*names)[i])});
    }
    StatAll(dfd, chunk);
    for (Looked& l : *chunk) {
      FoundFile f;
      if (AsFoundFile(l, attributeMask, directoriesOnly, &f)) add(std::move(f));
    }
  }
  names->clear();
}

// Lists and closes d; false (nothing listed) when it has more than
// mostEntries matching names (0: any number).
bool ListOpenDirectory(DIR* d, const std::string& namePattern, uint8_t attributeMask, bool directoriesOnly,
                       bool namesOnly, size_t mostEntries, std::vector<FoundFile>* found,
                       DirectoryNames* allNames = nullptr, DirectoryNames* irregular = nullptr) {
  found->clear();
  const int dfd = ::dirfd(d);
  ListedPieces entries;
  std::vector<std::string> names;
  std::vector<Looked> chunk;
  auto take = [&] {
    LookAtNamed(dfd, attributeMask, directoriesOnly, &names, &chunk,
                [&entries](FoundFile f) { entries.Add(std::move(f)); });
  };
  bool whole = true;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (allNames != nullptr) allNames->Add(name);
    if (irregular != nullptr && e->d_type != DT_REG) irregular->Add(name);
    if (!MatchPattern(namePattern, name)) continue;
    // A link or an unknown type may still lead to a directory.
    if (directoriesOnly && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    // A limited listing counts the names before it looks at any entry.
    if (mostEntries != 0 && names.size() + entries.size() == mostEntries) {
      whole = false;
      break;
    }
    // A regular file whose name is all that is asked for is not looked at.
    if (namesOnly && !directoriesOnly && e->d_type == DT_REG) {
      if (FoundFile f; RegularByName(name, attributeMask, &f)) entries.Add(std::move(f));
      continue;
    }
    names.push_back(std::move(name));
    if (mostEntries == 0 && names.size() == kStatChunk) take();
  }
  if (whole) take();
  ::closedir(d);
  if (!whole) return false;
  // What the stats needed goes before the entries are held twice over.
  std::vector<Looked>().swap(chunk);
  std::vector<std::string>().swap(names);
  entries.MoveTo(found);
  host::SortInNameOrder(found);
  return true;
}

// Reads the directory.
DosError ListDirectory(const ListingRequest& search, const PathContext& context, std::vector<FoundFile>* found) {
  const std::string& pattern = search.pattern;
  const uint8_t attributeMask = search.directoriesOnly ? search.attributeMask | kAttrDirectory : search.attributeMask;
  const bool directoriesOnly = search.directoriesOnly;
  found->clear();
  std::string dir, namePattern;
  if (!SplitSearchPattern(pattern, &dir, &namePattern)) return kDosFileNotFound;
  // The exact spelling first: a scan lists thousands of boards, and most are
  // spelt as they are.
  std::string host;
  DIR* d = ExactHostPath(dir, context, &host) == kDosOk ? ::opendir(host.c_str()) : nullptr;
  if (d == nullptr) {
    DosError rc = MapExisting(dir, context, &host);
    if (rc != kDosOk) return kDosPathNotFound;
    d = ::opendir(host.c_str());
    if (d == nullptr) return errno == ENOTDIR ? kDosPathNotFound : ErrnoToDos(errno, IoStep::kPath, host);
  }
  if (!search.namesOnly) {
    ListOpenDirectory(d, namePattern, attributeMask, directoriesOnly, false, 0, found);
    return kDosOk;
  }
  // A listing of names reads every name of the directory anyway: they become
  // its cached names, under the time it had before the first was read.
  struct stat st;
  const bool timed = ::fstat(::dirfd(d), &st) == 0;
  DirectoryNames allNames, irregular;
  ListOpenDirectory(d, namePattern, attributeMask, directoriesOnly, true, 0, found, timed ? &allNames : nullptr,
                    timed ? &irregular : nullptr);
  if (timed) NoteDirectoryListed(host, st, std::move(allNames), std::move(irregular));
  return kDosOk;
}

// A listing of names from the directory's cached names, when the directory
// has not changed since they were read (a board is listed at the start of a
// run and again at its first message). Its entries are those a listing of the
// directory gives: the cache holds only regular files among the matches.
bool FindCachedNames(const std::string& host, const std::string& namePattern, uint8_t attributeMask,
                     std::vector<FoundFile>* found) {
  std::vector<std::string> names;
  if (!CachedNamesMatching(host, namePattern, &names)) return false;
  found->clear();
  found->reserve(names.size());
  for (std::string& name : names) {
    if (FoundFile f; RegularByName(name, attributeMask, &f)) found->push_back(std::move(f));
  }
  host::SortInNameOrder(found);
  return true;
}

}  // namespace

DosError FindMatchingFiles(const ListingRequest& search, const PathContext& context, std::vector<FoundFile>* found) {
  found->clear();
  if (search.namesOnly && !search.directoriesOnly) {
    std::string dir, namePattern, host;
    if (SplitSearchPattern(search.pattern, &dir, &namePattern) && ExactHostPath(dir, context, &host) == kDosOk &&
        FindCachedNames(host, namePattern, search.attributeMask, found)) {
      return kDosOk;
    }
  }
  return ListDirectory(search, context, found);
}

namespace {

// A listing of whole entries from the directory's cached names, each looked
// at: a scan lists every board the walk of the tree listed at the start of
// the run, and reading a directory again costs more than the look at its
// time. False when the names are not cached or not current.
bool ListCachedEntries(const std::string& host, const std::string& namePattern, uint8_t attributeMask,
                       size_t mostEntries, bool* whole, std::vector<FoundFile>* found) {
  std::vector<std::string> names;
  const size_t most = mostEntries == 0 ? SIZE_MAX : mostEntries + 1;
  if (!CachedEntriesMatching(host, namePattern, most, &names)) return false;
  found->clear();
  *whole = mostEntries == 0 || names.size() <= mostEntries;
  if (!*whole) return true;
  // Each entry looked at from the directory, not along its whole path.
#if defined(O_PATH)
  const int dfd = ::open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  const int dfd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (dfd < 0) return false;
  found->reserve(names.size());
  std::vector<Looked> chunk;
  LookAtNamed(dfd, attributeMask, false, &names, &chunk, [found](FoundFile f) { found->push_back(std::move(f)); });
  ::close(dfd);
  host::SortInNameOrder(found);
  return true;
}

}  // namespace

bool ListHostDirectory(const std::string& host, const std::string& namePattern, uint8_t attributeMask,
                       bool directoriesOnly, size_t mostEntries, std::vector<FoundFile>* found) {
  // A listing of directories passes over regular files unlooked at already.
  bool whole = false;
  if (!directoriesOnly && ListCachedEntries(host, namePattern, attributeMask, mostEntries, &whole, found)) return whole;
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) return false;
  // Every name is read: they become the directory's cached names, as those
  // of a listing of names do, and the run's own listing of them is spared.
  struct stat st;
  const bool timed = ::fstat(::dirfd(d), &st) == 0;
  DirectoryNames allNames, irregular;
  if (!ListOpenDirectory(d, namePattern, attributeMask, directoriesOnly, false, mostEntries, found,
                         timed ? &allNames : nullptr, timed ? &irregular : nullptr)) {
    return false;
  }
  if (timed) NoteDirectoryListed(host, st, std::move(allNames), std::move(irregular));
  return true;
}

}  // namespace vorlix::posix
