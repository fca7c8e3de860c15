// DOS path texts as host path texts, without touching the disk.
#include "platform/dos_path.h"

#include <cctype>
#include <string>
#include <vector>

namespace vorlix::host {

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

namespace {

// The host directory a DOS path starts from, and where its components begin.
DosError PathBase(const std::string& dosPath, const PathContext& context, std::string* base, size_t* start) {
  if (dosPath.empty()) return kDosPathNotFound;
  *start = 0;
  if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    std::string name = "DOS_DRIVE_";
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
    if (!context.env || !context.env(name, base) || base->empty()) return kDosPathNotFound;
    *start = 2;
  } else if (dosPath[0] == '/' || dosPath[0] == '\\') {
    *base = "/";
  } else {
    *base = context.cwd;
  }
  return kDosOk;
}

}  // namespace

DosError SplitDosPath(const std::string& dosPath, const PathContext& context, std::string* baseOut,
                      std::vector<std::string>* partsOut) {
  std::string base;
  size_t start = 0;
  const DosError rc = PathBase(dosPath, context, &base, &start);
  if (rc != kDosOk) return rc;
  // The texts of the components are stored in the strings already there:
  // a caller that keeps its vector allocates nothing for a path like the last.
  std::vector<std::string>& parts = *partsOut;
  size_t count = 0;
  size_t from = start;
  for (size_t i = start; i <= dosPath.size(); ++i) {
    if (i == dosPath.size() || dosPath[i] == '/' || dosPath[i] == '\\') {
      if (i > from) {
        if (count < parts.size()) {
          parts[count].assign(dosPath, from, i - from);
        } else {
          parts.emplace_back(dosPath, from, i - from);
        }
        ++count;
      }
      from = i + 1;
    }
  }
  parts.resize(count);
  *baseOut = std::move(base);
  return kDosOk;
}

DosError ExactHostPath(const std::string& dosPath, const PathContext& context, std::string* host) {
  std::string path;
  size_t start = 0;
  const DosError rc = PathBase(dosPath, context, &path, &start);
  if (rc != kDosOk) return rc;
  // As JoinAll of SplitDosPath's parts, without them.
  path.reserve(path.size() + dosPath.size() - start + 1);
  size_t from = start;
  for (size_t i = start; i <= dosPath.size(); ++i) {
    if (i == dosPath.size() || dosPath[i] == '/' || dosPath[i] == '\\') {
      if (i > from) {
        if (!path.empty() && path.back() != '/') path += '/';
        path.append(dosPath, from, i - from);
      }
      from = i + 1;
    }
  }
  *host = path.empty() ? std::string(".") : std::move(path);
  return kDosOk;
}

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

}  // namespace

bool MatchPattern(const std::string& pattern, const std::string& name) {
  if (WildMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    return WildMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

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

}  // namespace vorlix::host
