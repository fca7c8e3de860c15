// Where the program is: argv[0] made absolute (links not resolved), or the
// first PATH directory holding an executable of that name.
#include <climits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

namespace {

// "." and empty components dropped, ".." taken back, lexically.
std::string Normalize(const std::string& absolute) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i <= absolute.size(); ++i) {
    if (i == absolute.size() || absolute[i] == '/') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += absolute[i];
    }
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string Absolute(const std::string& path, const std::string& cwd) {
  if (!path.empty() && path[0] == '/') return Normalize(path);
  return Normalize(cwd + "/" + path);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

std::string ProgramPathFrom(const std::string& argv0, const std::string& cwd, const std::string& path) {
  if (argv0.find('/') != std::string::npos) return Absolute(argv0, cwd);
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
    if (IsExecutableFile(candidate)) return Absolute(candidate, cwd);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return argv0;
}

std::string ProgramPathOfProcess() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace vorlix::posix
