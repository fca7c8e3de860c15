// The canonical form of a path (DOS function 60h): the resolved host path, or
// "\\host\share\rest" on a file system mounted from another host.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/limits.h"
#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

namespace {

std::string ResolvedNow(const std::string& host) {
  char* resolved = ::realpath(host.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  ::free(resolved);
  return result;
}

// The resolved form of each parent directory asked about, kept for the run:
// the boards of a tree share their parents, and a realpath reads the link of
// every component. The last component is looked at each time (one lstat), so
// a board that is or becomes a link is still resolved in full.
// `plain`: an lstat of `host` just made found it, and not as a link.
std::string RealPath(const std::string& host, bool plain = false) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= host.size()) return ResolvedNow(host);
  const std::string name = host.substr(slash + 1);
  if (name == "." || name == "..") return ResolvedNow(host);
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> parents;
  const std::string parent = host.substr(0, slash);
  std::string resolvedParent;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto known = parents.find(parent);
    if (known != parents.end()) resolvedParent = known->second;
  }
  if (resolvedParent.empty()) {
    resolvedParent = ResolvedNow(parent);
    if (resolvedParent.empty()) return {};
    std::lock_guard<std::mutex> lock(mutex);
    parents.emplace(parent, resolvedParent);
  }
  struct stat st;
  if (!plain && ::lstat(host.c_str(), &st) != 0) return {};
  if (!plain && S_ISLNK(st.st_mode)) return ResolvedNow(host);
  return resolvedParent == "/" ? "/" + name : resolvedParent + "/" + name;
}

// Mount table fields escape space, tab, newline and backslash as octal.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool UnderMount(const std::string& path, const std::string& mount) {
  if (mount == "/") return true;
  return path.compare(0, mount.size(), mount) == 0 && (path.size() == mount.size() || path[mount.size()] == '/');
}

std::string Backslashes(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The mount table, read again only when it changed: the kernel marks a
// /proc/self/mounts kept open once a mount or an unmount happened since it
// was last polled. A toss of thousands of boards asks for each board.
std::string ReadMounts() {
  static std::mutex mutex;
  static int fd = -1;
  static std::string text;
  std::lock_guard<std::mutex> lock(mutex);
  if (fd < 0) {
    fd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    text = ReadAll(fd);
    return text;
  }
  struct pollfd changed {fd, POLLPRI, 0};
  const bool stale = ::poll(&changed, 1, 0) < 0 || (changed.revents & (POLLERR | POLLPRI | POLLNVAL)) != 0;
  if (stale && ::lseek(fd, 0, SEEK_SET) == 0) text = ReadAll(fd);
  return text;
}

}  // namespace

namespace {

// One line of the mount table, its fields unescaped.
struct Mount {
  std::string source;
  std::string directory;
  std::string type;
};

std::vector<Mount> ParseMounts(const std::string& text) {
  std::vector<Mount> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Mount m;
    if (!(fields >> m.source >> m.directory >> m.type)) continue;
    m.source = Unescape(m.source);
    m.directory = Unescape(m.directory);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

std::string NetworkFormOf(const std::string& resolved, const std::vector<Mount>& mounts) {
  const Mount* best = nullptr;
  for (const Mount& m : mounts) {
    if (!UnderMount(resolved, m.directory) || (best != nullptr && m.directory.size() < best->directory.size())) continue;
    best = &m;
  }
  if (best == nullptr) return resolved;
  const std::string& bestMount = best->directory;
  const std::string& bestSource = best->source;
  const std::string& bestType = best->type;
  if (bestType != "cifs" && bestType != "smb3" && bestType != "nfs" && bestType != "nfs4") return resolved;
  std::string host, share;
  if (bestSource.compare(0, 2, "//") == 0) {  // cifs: //host/share
    size_t slash = bestSource.find('/', 2);
    host = bestSource.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    share = slash == std::string::npos ? "" : bestSource.substr(slash + 1);
  } else {  // nfs: host:/export
    size_t colon = bestSource.find(':');
    if (colon == std::string::npos) return resolved;
    host = bestSource.substr(0, colon);
    share = bestSource.substr(colon + 1);
  }
  while (!share.empty() && share.front() == '/') share.erase(0, 1);
  while (!share.empty() && share.back() == '/') share.pop_back();
  std::string rest = bestMount == "/" ? resolved : resolved.substr(bestMount.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  std::string form = "\\\\" + host;
  if (!share.empty()) form += "\\" + Backslashes(share);
  if (!rest.empty()) form += "\\" + Backslashes(rest);
  return form;
}

// The network form against the mount table, parsed again only when its text
// changed: a run asks for thousands of boards.
std::string NetworkFormNow(const std::string& resolved) {
  static std::mutex mutex;
  static std::string parsedText;
  static std::vector<Mount> parsed;
  const std::string text = ReadMounts();
  std::lock_guard<std::mutex> lock(mutex);
  if (text != parsedText) {
    parsed = ParseMounts(text);
    parsedText = text;
  }
  return NetworkFormOf(resolved, parsed);
}

}  // namespace

std::string NetworkForm(const std::string& resolved, const std::string& mounts) {
  return NetworkFormOf(resolved, ParseMounts(mounts));
}

std::string CanonicalHostPath(const std::string& dosPath, const PathContext& context) {
  MappedPath mapped;
  if (MapPath(dosPath, context, &mapped) != kDosOk) return {};
  std::string host = mapped.host;
  if (host.empty() || host[0] != '/') {
    std::string cwd = context.cwd.empty() ? CurrentDirectory() : context.cwd;
    host = cwd + (cwd.empty() || cwd.back() == '/' ? "" : "/") + host;
  }
  // A path that does not exist yet: its longest existing part, the rest as given.
  std::string tail;
  std::string resolved = RealPath(host, mapped.exists && mapped.plainEntry);
  while (resolved.empty() && host.size() > 1) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) break;
    tail = host.substr(slash) + tail;
    host = slash == 0 ? "/" : host.substr(0, slash);
    resolved = RealPath(host);
  }
  if (resolved.empty()) return {};
  if (resolved == "/" && !tail.empty()) resolved.clear();
  return NetworkFormNow(resolved + tail);
}

}  // namespace vorlix::posix
