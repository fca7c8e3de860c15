// Directory search: "*" and "?" over the whole name, case-insensitive,
// entries sorted by name so that runs are reproducible.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_backend.h"

namespace vorlix::posix {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Iterative matcher with one backtrack point: linear in practice.
bool WildMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Sortable {
  std::string folded;
  FoundFile file;
};

bool LessName(const Sortable& a, const Sortable& b) {
  return a.folded != b.folded ? a.folded < b.folded : a.file.name < b.file.name;
}

}  // namespace

bool MatchPattern(const std::string& pattern, const std::string& name) {
  if (WildMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    return WildMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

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
  ForEachOnThreads(chunk->size(), kStatThreads, kEnoughForAThread, [dfd, chunk](size_t k) {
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
  if (S_ISREG(st.st_mode)) f->hostMode = static_cast<uint16_t>(st.st_mode & 07777);
  f->name = std::move(l.name);
  return true;
}

// Lists and closes d; false (nothing listed) when it has more than
// mostEntries matching names (0: any number).
bool ListOpenDirectory(DIR* d, const std::string& namePattern, uint8_t attributeMask, bool directoriesOnly,
                       size_t mostEntries, std::vector<FoundFile>* found) {
  found->clear();
  const int dfd = ::dirfd(d);
  std::vector<Sortable> entries;
  std::vector<std::string> names;
  std::vector<Looked> chunk;
  auto take = [&] {
    for (size_t first = 0; first < names.size(); first += kStatChunk) {
      chunk.clear();
      for (size_t i = first; i < names.size() && i < first + kStatChunk; ++i) {
        chunk.push_back(Looked{std::move(names[i])});
      }
      StatAll(dfd, &chunk);
      for (Looked& l : chunk) {
        FoundFile f;
        if (!AsFoundFile(l, attributeMask, directoriesOnly, &f)) continue;
        std::string folded = FoldName(f.name);
        entries.push_back(Sortable{std::move(folded), std::move(f)});
      }
    }
    names.clear();
  };
  bool whole = true;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !MatchPattern(namePattern, name)) continue;
    // A link or an unknown type may still lead to a directory.
    if (directoriesOnly && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    // A limited listing counts the names before it looks at any entry.
    if (mostEntries != 0 && names.size() == mostEntries) {
      whole = false;
      break;
    }
    names.push_back(std::move(name));
    if (mostEntries == 0 && names.size() == kStatChunk) take();
  }
  if (whole) take();
  ::closedir(d);
  if (!whole) return false;
  std::sort(entries.begin(), entries.end(), LessName);
  found->reserve(entries.size());
  for (Sortable& s : entries) found->push_back(std::move(s.file));
  return true;
}

}  // namespace

bool SplitSearchPattern(const std::string& pattern, std::string* dir, std::string* namePattern) {
  const size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string::npos) {
    *dir = pattern.substr(0, cut + 1);
    *namePattern = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    *dir = pattern.substr(0, 2);
    *namePattern = pattern.substr(2);
  } else {
    *dir = ".";
    *namePattern = pattern;
  }
  return !namePattern->empty();
}

int FindMatchingFiles(const std::string& pattern, uint8_t attributeMask, const PathContext& context,
                      std::vector<FoundFile>* found, bool directoriesOnly) {
  found->clear();
  std::string dir, namePattern;
  if (!SplitSearchPattern(pattern, &dir, &namePattern)) return kDosFileNotFound;
  // The exact spelling first: a scan lists thousands of boards, and most are
  // spelt as they are.
  std::string host;
  DIR* d = ExactHostPath(dir, context, &host) == kDosOk ? ::opendir(host.c_str()) : nullptr;
  if (d == nullptr) {
    int rc = MapExisting(dir, context, &host);
    if (rc != kDosOk) return kDosPathNotFound;
    d = ::opendir(host.c_str());
    if (d == nullptr) return errno == ENOTDIR ? kDosPathNotFound : DosError(errno, IoStep::kPath, host);
  }
  ListOpenDirectory(d, namePattern, attributeMask, directoriesOnly, 0, found);
  return kDosOk;
}

bool ListHostDirectory(const std::string& host, const std::string& namePattern, uint8_t attributeMask,
                       bool directoriesOnly, size_t mostEntries, std::vector<FoundFile>* found) {
  DIR* d = ::opendir(host.c_str());
  return d != nullptr && ListOpenDirectory(d, namePattern, attributeMask, directoriesOnly, mostEntries, found);
}

}  // namespace vorlix::posix
