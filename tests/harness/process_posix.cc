// The end-to-end harness on POSIX: fork and exec with three pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "process_harness.h"

namespace vorlix::e2e {

namespace {

// Small inputs fit the pipe; a larger one is written as far as it goes.
void Feed(int fd, const std::string& input) {
  signal(SIGPIPE, SIG_IGN);  // the program may end without reading its input
  fcntl(fd, F_SETFL, O_NONBLOCK);
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// Reads both pipes to their end; false when the time ran out.
bool Drain(int outFd, int errFd, int timeoutSeconds, std::string* out, std::string* err) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open = 2;
  time_t deadline = time(nullptr) + timeoutSeconds;
  char chunk[65536];
  while (open > 0) {
    int left = static_cast<int>(deadline - time(nullptr));
    if (left <= 0) break;
    int ready = poll(fds, 2, left * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  return open == 0;
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int timeoutSeconds = 120;
};

Process::Process() : state_(std::make_unique<State>()) {}

Process::~Process() {
  if (state_->pid > 0) {
    Kill();
    (void)Wait();
  }
}

bool Process::Start(const ProcessOptions& options) {
  std::vector<std::string> envText;
  for (const auto& [name, value] : options.env) envText.push_back(name + "=" + value);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(options.program.c_str()));
  for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) != 0) return false;
  if (pipe(errPipe) != 0) {
    for (int fd : outPipe) close(fd);
    return false;
  }
  if (pipe(inPipe) != 0) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (chdir(options.workDir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  Feed(inPipe[1], options.input);
  state_->pid = pid;
  state_->out = outPipe[0];
  state_->err = errPipe[0];
  state_->timeoutSeconds = options.timeoutSeconds;
  return true;
}

ProcessResult Process::Wait() {
  ProcessResult result;
  if (state_->pid <= 0) return result;
  result.timedOut = !Drain(state_->out, state_->err, state_->timeoutSeconds, &result.output, &result.errorOutput);
  if (result.timedOut) kill(state_->pid, SIGKILL);
  int status = 0;
  while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  state_->pid = -1;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  return result;
}

void Process::Kill() {
  if (state_->pid > 0) kill(state_->pid, SIGKILL);
}

ProcessResult RunProcess(const ProcessOptions& options) {
  Process process;
  if (!process.Start(options)) return ProcessResult{};
  return process.Wait();
}

std::map<std::string, std::string> SystemEnvironment() { return {}; }

std::string MakeTempDirectory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern + "/";
}

std::string ProgramFileName(const std::string& name) { return name; }

bool InstallProgram(const std::string& from, const std::string& to) {
  return symlink(from.c_str(), to.c_str()) == 0;
}

bool InstallFile(const std::string& from, const std::string& to) {
  return symlink(from.c_str(), to.c_str()) == 0;
}

bool HasArchiveAttribute(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

bool SetArchiveAttribute(const std::string& path, bool set) {
  return chmod(path.c_str(), set ? 0744 : 0644) == 0;
}

bool ArchiveAttributeIsFixed() { return false; }

}  // namespace vorlix::e2e
