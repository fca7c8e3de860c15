// End-to-end harness: a throw-away Pegasus Mail installation in the temporary
// directory holding a link to (on Windows a copy of) the built gateway, and a
// way to run it there as a sysop would.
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/process_harness.h"

#ifndef VORLIX_BINARY
#error "VORLIX_BINARY must name the built gateway"
#endif
#ifndef VORLIX_BINARY_DIR
#define VORLIX_BINARY_DIR ""
#endif

namespace vorlix::e2e {

using RunResult = ProcessResult;

class Installation {
 public:
  // Seconds a run may take before the harness kills it.
  static constexpr int kRunTimeoutSeconds = 120;

  Installation() {
    dir_ = MakeTempDirectory("vorlix-e2e-");
    binary_ = dir_ + ProgramFileName("vorlix");
    if (!InstallProgram(VORLIX_BINARY, binary_)) {
      std::fprintf(stderr, "e2e: cannot place %s at %s\n", VORLIX_BINARY, binary_.c_str());
      std::abort();
    }
    LinkResourceFiles();
  }

  ~Installation() {
    if (std::getenv("KEEP_E2E") != nullptr) {
      std::fprintf(stderr, "KEEP_E2E: installation kept in %s\n", dir_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Host path of the installation, ending in the separator ("/"; Windows: "\").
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
      std::fprintf(stderr, "e2e: cannot write %s\n", p.string().c_str());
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
    ProcessOptions options;
    options.env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", dir_}, {"LANG", "C"}, {"TZ", "UTC"}};
    for (const auto& [name, value] : SystemEnvironment()) options.env[name] = value;
    for (const auto& [name, value] : env) options.env[name] = value;
    options.program = program;
    options.args = args;
    options.workDir = workDir;
    options.input = input;
    options.timeoutSeconds = kRunTimeoutSeconds;
    return RunProcess(options);
  }

  // CR LF line ends made LF: what a Windows C runtime writes to a stream in
  // text mode (standard error); elsewhere the text as it is.
  static std::string Lf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
    }
    return out;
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
        (void)InstallFile(entry.path().string(), Path(name));
      }
    }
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
