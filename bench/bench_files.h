// Small POSIX file helpers shared by the benchmark generator and the baseline
// programs. These programs are not part of the gateway; they call the host
// directly and end the process on any failure, since a benchmark on a broken
// installation measures nothing.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::bench {

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// Makes the directory and its parents (an existing one is fine).
inline void MakeDirs(const std::string& path) {
  std::string sofar;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    sofar = path.substr(0, slash);
    if (!sofar.empty() && mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + sofar);
    from = slash + 1;
  }
}

inline void WriteAll(int fd, const char* data, size_t n, const std::string& name) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) Die("write " + name);
    data += done;
    n -= static_cast<size_t>(done);
  }
}

// Writes the whole file (created or truncated) with the given permission bits.
inline void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) Die("create " + path);
  WriteAll(fd, bytes.data(), bytes.size(), path);
  if (fchmod(fd, mode) != 0) Die("chmod " + path);  // the umask must not clear the archive bit
  if (close(fd) != 0) Die("close " + path);
}

// Makes a file's data, or a directory's entries, durable.
inline void SyncPath(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("open " + path);
  if (fsync(fd) != 0) Die("fsync " + path);
  close(fd);
}

// Names of the regular files in `dir` whose name ends with `suffix`
// (case-insensitive), in directory order.
inline std::vector<std::string> ListFiles(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name.size() < suffix.size() || name[0] == '.') continue;
    if (strncasecmp(name.data() + name.size() - suffix.size(), suffix.data(), suffix.size()) != 0) continue;
    names.emplace_back(name);
  }
  closedir(d);
  return names;
}

}  // namespace vorlix::bench
