// Child programs: started directly (never through a shell), each argument
// passed as it is; the answer comes back through an inherited pipe.
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/limits.h"
#include "platform/posix/posix_backend.h"

extern char** environ;

namespace vorlix::posix {

namespace {

// Reads the answer until a NUL, the end of the pipe or kAnswerBufferSize
// bytes. Once the child has ended, only what is already in the pipe counts, so
// a grandchild that keeps the pipe open cannot hold the run.
void ReadAnswer(int fd, pid_t child, std::string* answer, int* status, bool* reaped) {
  std::string got;
  bool done = false;
  while (!done) {
    struct pollfd p = {fd, POLLIN, 0};
    int ready = ::poll(&p, 1, *reaped ? 0 : 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      char buffer[256];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n && !done; ++i) {
        if (buffer[i] == '\0' || got.size() >= kAnswerBufferSize) {
          done = true;
        } else {
          got += buffer[i];
        }
      }
      if (got.size() >= kAnswerBufferSize) done = true;
      continue;
    }
    if (*reaped) break;
    if (::waitpid(child, status, WNOHANG) == child) *reaped = true;
  }
  *answer = got;
}

}  // namespace

DosError RunChild(const std::string& program, const std::vector<std::string>& args,
             const PathContext& context, std::string* answer) {
  answer->clear();
  std::string host;
  bool searchPath = program.find_first_of("/\\:") == std::string::npos;
  DosError rc = MapExisting(program, context, &host);
  if (rc == kDosOk) {
    searchPath = false;
    if (host.find('/') == std::string::npos) host = "./" + host;
  } else if (!searchPath) {
    return rc;
  } else {
    host = program;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return ErrnoToDos(errno);
  // Only the write end is inherited by the child.
  ::fcntl(pipeFds[1], F_SETFD, 0);
  std::vector<std::string> argv = {host};
  for (const std::string& a : args) argv.push_back(a == kAnswerBufferArgument ? std::to_string(pipeFds[1]) : a);
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  (void)ConsoleFlush();  // the child's output comes after ours
  pid_t child = 0;
  // The child starts with SIGPIPE at its default, whatever this process ignores.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  ::sigemptyset(&defaults);
  ::sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  int err = searchPath ? ::posix_spawnp(&child, host.c_str(), nullptr, &attributes, pointers.data(), environ)
                       : ::posix_spawn(&child, host.c_str(), nullptr, &attributes, pointers.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::close(pipeFds[1]);
  if (err != 0) {
    ::close(pipeFds[0]);
    return err == ENOENT ? kDosFileNotFound : ErrnoToDos(err, IoStep::kPath, host);
  }
  int status = 0;
  bool reaped = false;
  ReadAnswer(pipeFds[0], child, answer, &status, &reaped);
  ::close(pipeFds[0]);
  while (!reaped) {
    if (::waitpid(child, &status, 0) == child || errno != EINTR) reaped = true;
  }
  return kDosOk;
}

}  // namespace vorlix::posix
