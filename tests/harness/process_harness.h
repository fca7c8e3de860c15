// What the end-to-end tests ask of the operating system, the same on POSIX
// and on Windows: starting a program with pipes for its standard channels, a
// directory of its own, the archive attribute of a file and a copy of the
// built program in an installation. The calls themselves are in
// process_posix.cc and process_win32.cc.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorlix::e2e {

struct ProcessResult {
  int exitCode = -1;        // POSIX: 128 + signal when the program was killed; -1: could not run
  std::string output;       // everything the program wrote to standard output
  std::string errorOutput;  // standard error
  bool timedOut = false;
};

struct ProcessOptions {
  std::string program;                     // host path of the program file
  std::vector<std::string> args;           // after the program name, passed one by one
  std::string workDir;                     // the working directory of the child
  std::map<std::string, std::string> env;  // the whole environment of the child
  std::string input;                       // standard input; closed after it
  int timeoutSeconds = 120;                // then the child is killed
};

// Starts the program, feeds its input, collects both outputs and waits for it.
ProcessResult RunProcess(const ProcessOptions& options);

// A program started and not yet waited for, for runs side by side.
class Process {
 public:
  Process();
  ~Process();  // kills and waits for a child still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // False when it cannot be started.
  bool Start(const ProcessOptions& options);
  // Waits for it to end (at most the options' time) and gives what it wrote.
  ProcessResult Wait();
  // Ends it at once (SIGKILL, TerminateProcess).
  void Kill();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The variables a child needs on this system beside the test's own ones
// (Windows: SystemRoot, TEMP, ...; POSIX: nothing).
std::map<std::string, std::string> SystemEnvironment();

// A new empty directory under the system's temporary directory whose name
// begins with `prefix`; its path ends in the separator ("/"; Windows: "\").
std::string MakeTempDirectory(const std::string& prefix);

// The name of a built program on this system ("vorlix" or "vorlix.exe").
std::string ProgramFileName(const std::string& name);

// Places the built program `from` at `to`, where it then runs as an installed
// copy would: a symbolic link on POSIX, a copy on Windows. False on failure.
bool InstallProgram(const std::string& from, const std::string& to);
// The same for a data file (a resource file beside the program).
bool InstallFile(const std::string& from, const std::string& to);

// The archive attribute of a file (POSIX: the owner's execute bit).
bool HasArchiveAttribute(const std::string& path);
bool SetArchiveAttribute(const std::string& path, bool set);

// True when the tests run under wine, which reports the archive attribute of
// every file of a POSIX file system as set and cannot clear it.
bool ArchiveAttributeIsFixed();

}  // namespace vorlix::e2e
