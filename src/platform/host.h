// The host beyond its files: environment, clock, console, child programs and
// the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace vorlix {

// Local date and time, one reading of the clock.
struct DateTime {
  uint16_t year = 1980;
  uint16_t month = 1;  // 1..12
  uint16_t day = 1;    // 1..31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

// DOS packed date-time: bits 31..25 year-1980, 24..21 month, 20..16 day,
// 15..11 hour, 10..5 minute, 4..0 seconds/2.
uint32_t PackDosDateTime(const DateTime& t);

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
