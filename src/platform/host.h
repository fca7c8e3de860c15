// The host beyond its files: environment, clock, console, child programs and
// the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "platform/dos_error.h"

namespace vorlix {

// Marks the argument of Host::RunProgram that the platform replaces by the
// decimal number of the answer pipe's write end.
inline constexpr const char* kAnswerBufferArgument = "\x01" "ANSWER-BUFFER";

class Host {
 public:
  virtual ~Host() = default;

  // The program's own path: argv[0] made absolute, or found on PATH.
  virtual std::string ProgramPath() = 0;
  // False when the variable is not set.
  virtual bool GetEnv(const std::string& name, std::string* value) = 0;
  virtual DateTime Now() = 0;
  // Waits this long.
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual void MemoryAvailable(uint64_t* total, uint64_t* largest) = 0;

  // Writes bytes of the console's code page to standard output, converted as
  // platform.md section 6 says; endLine adds the line end ("\n").
  virtual DosError WriteConsole(const std::string& bytes, bool endLine) = 0;
  virtual DosError FlushConsole() = 0;
  // One line from standard input; false at its end.
  virtual bool ReadConsoleLine(std::string* line) = 0;

  // Started directly, never through a shell. The argument
  // kAnswerBufferArgument becomes the number of a pipe whose text (up to a
  // NUL or its end, at most 255 bytes) is returned in *answer. Waits for the
  // end.
  virtual DosError RunProgram(const std::string& program, const std::vector<std::string>& args,
                              std::string* answer) = 0;

  // Ends the process; flushes the console first.
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace vorlix
