// End-to-end harness: a throw-away Pegasus Mail installation in /tmp holding a
// link to the built gateway, and a way to run it there as a sysop would.
//
//   vorlix::e2e::Installation inst;
//   inst.Write("vorlix.ini", "Address = 2:420/1\r\n");
//   vorlix::e2e::RunResult r = inst.Run({"TOSS"});
//   EXPECT_EQ(r.exitCode, 0) << r.output;
//
// The directory is removed when the Installation is destroyed, unless the
// environment variable KEEP_E2E is set (its path is then printed to stderr).
// The child gets a small fixed environment (PATH, HOME, LANG=C, TZ=UTC), so
// console bytes arrive unconverted and runs do not depend on the host's locale.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef VORLIX_BINARY
#error "VORLIX_BINARY must name the built gateway"
#endif
#ifndef VORLIX_BINARY_DIR
#define VORLIX_BINARY_DIR ""
#endif

namespace vorlix::e2e {

struct RunResult {
  int exitCode = -1;        // 128 + signal when the program was killed; -1: could not run
  std::string output;       // everything the program wrote to standard output
  std::string errorOutput;  // standard error
  bool timedOut = false;
};

class Installation {
 public:
  // Seconds a run may take before the harness kills it.
  static constexpr int kRunTimeoutSeconds = 120;

  Installation() {
    char pattern[] = "/tmp/vorlix-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir_ = std::string(pattern) + "/";
    binary_ = dir_ + "vorlix";
    if (symlink(VORLIX_BINARY, binary_.c_str()) != 0) {
      std::perror("symlink " VORLIX_BINARY);
      std::abort();
    }
    LinkResourceFiles();
  }

  ~Installation() {
    if (getenv("KEEP_E2E") != nullptr) {
      std::fprintf(stderr, "KEEP_E2E: installation kept in %s\n", dir_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Host path of the installation, ending in "/".
  const std::string& dir() const { return dir_; }
  // Absolute path of the program link (argv[0] of every run).
  const std::string& binary() const { return binary_; }
  std::string Path(const std::string& relative) const { return dir_ + relative; }

  // Writes bytes exactly as given; missing parent directories are made.
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p(Path(relative));
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "e2e: cannot write %s\n", p.c_str());
      std::abort();
    }
  }

  // The file's bytes; empty when it does not exist.
  std::string Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& relative) const {
    std::error_code ec;
    return std::filesystem::exists(Path(relative), ec);
  }

  // Makes the directory and its parents.
  void Mkdir(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }

  // Names in a directory of the installation, sorted; empty when it is missing.
  std::vector<std::string> List(const std::string& relative = "") const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Path(relative), ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the gateway with the installation as working directory. `env` adds
  // to (or replaces in) the fixed environment; `input` is standard input.
  RunResult Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                const std::string& input = "") const {
    return RunProgram(binary_, args, dir_, env, input);
  }

  // Runs any program (the peers of the peer tests) the same way, in `workDir`,
  // with the same fixed environment and time limit.
  RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                       const std::map<std::string, std::string>& env = {}, const std::string& input = "") const {
    std::map<std::string, std::string> vars = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", dir_}, {"LANG", "C"}, {"TZ", "UTC"}};
    for (const auto& [name, value] : env) vars[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : vars) envText.push_back(name + "=" + value);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    RunResult result;
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
      dup2(inPipe[0], 0);
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
      for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
      if (chdir(workDir.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    Feed(inPipe[1], input);
    result.timedOut = !Drain(outPipe[0], errPipe[0], &result.output, &result.errorOutput);
    if (result.timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
  }

  // The lines of a text (LF or CR LF ends), without their ends.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

 private:
  void LinkResourceFiles() const {
    std::error_code ec;
    std::string from = VORLIX_BINARY_DIR;
    if (from.empty()) return;
    for (const auto& entry : std::filesystem::directory_iterator(from, ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("pm-char.", 0) == 0 || name.rfind("pm-lmtt.", 0) == 0) {
        std::filesystem::create_symlink(entry.path(), Path(name), ec);
      }
    }
  }

  // Small inputs fit the pipe; a larger one is written as far as it goes.
  static void Feed(int fd, const std::string& input) {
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
  static bool Drain(int outFd, int errFd, std::string* out, std::string* err) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    time_t deadline = time(nullptr) + kRunTimeoutSeconds;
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

  std::string dir_;
  std::string binary_;
};

// Quoted-printable of a message file body back to bytes (soft breaks joined).
inline std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  auto hex = [](char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
      i += 2;
    } else if (text[i] == '=' && i + 2 < text.size()) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vorlix::e2e
