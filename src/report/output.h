// Messages, console output, diagnostics, trace and log, and the stops that end
// a run. Every floor above reports through these calls; this floor needs only
// base and platform, so what it cannot know (the console's alphabet, the work
// a stop must finish) is handed to it from above.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/text_utils.h"

namespace vorlix {

// The exit codes of the process, besides the DOS error number that an
// input/output error stop ends it with (2..101).
inline constexpr int kExitDone = 0;        // every requested job did all its work
inline constexpr int kExitRunErrors = 99;  // the run reported errors, or stopped on a failure
inline constexpr int kExitHelp = 200;      // the help was shown

// "0.21" followed by the byte E1h.
extern const char kVersionText[];

// Entry n (1..37) of the message table.
const std::string& MessageText(int n);

// ConsoleText(text) to OutputChannel as one line.
void ShowLine(const std::string& text);
// The same without ending the line.
void ShowText(const std::string& text);
// Replaces the first "#" of text by value; a text without "#" is returned as it is.
std::string ReplaceMark(const std::string& text, const std::string& value);
// "+++ Open error <code>, file=<file>".
void ShowOpenError(int code, const std::string& file);

// The conversion of console lines from the program's text alphabet to the
// console's; none (lines as they are) until one is set. The driver sets one
// that reads its run context, which must outlive it.
using ConsoleForm = std::function<std::string(std::string_view text)>;
void SetConsoleForm(ConsoleForm form);

// The diagnostic (X) and trace (Y) switches of the command line: off until
// set, and again after ResetOutput.
bool DiagnosticsOn();
bool TraceOn();
void SetDiagnostics(bool on);
void SetTrace(bool on);
// The language block of the message table that MessageText reads (1 until set).
int MessageLanguage();
void SetMessageLanguage(int language);
// A line to OutputChannel without console conversion (progress and diagnostic
// lines); no flush.
void WriteOutputLine(const std::string& text);
// The same without ending the line.
void WriteOutputText(const std::string& text);
// With DiagnosticsOn: WriteOutputLine(line).
void Diag(const std::string& line);
// With TraceOn and DiagnosticsOn: "* " + text + more, then FlushOutput();
// nothing is built while tracing is off.
void Trace(std::string_view text, std::string_view more = {});
// Everything written so far reaches the operating system.
void FlushOutput();
void FlushLog();

// The log: open from the end of start-up to the end of the run.
bool LogOpen();
// One line; its control bytes (below 32, and 127) are written as "?".
void WriteLogLine(const std::string& text);

// OutputChannel to a new file `path` (an existing one is overwritten). On
// failure (the DOS error is returned) OutputChannel is standard output.
int RedirectOutput(const std::string& path);
// Opens the log file `name` for appending, creating it when missing; any other
// failure empties the name (no message). Returns the DOS error (0 = open).
int OpenLogFile(std::string& name);
// Empty line, " Vorlix v<version>   <stamp>", 42 "-".
void WriteLogBanner(const std::string& stamp);
// Flushes and closes the log; a failure is an input/output error stop.
void CloseLogFile();
// From now on an allocation that cannot be met ends the run with the internal
// error "Heap Error".
void InstallHeapErrorStop();
// Flushes every channel and ends the process with `exitCode`; a channel that
// cannot be flushed turns the exit code into its DOS error.
[[noreturn]] void ExitRun(int exitCode);
// Drops both channels without writing what they hold, the work registered
// for a stop and the switches (tests, start of a run).
void ResetOutput();

// Work that an orderly stop and an input/output stop do before the process
// ends, in the order registered (for example removing the temporary files of
// a half-tossed packet). A stop
// raised while that work runs ends the process without running it again.
void FinishOnStop(std::function<void()> work);

// A "+++ " line of the console that reports an error: the run's exit code
// becomes kExitRunErrors. ShowError converts it as ShowLine does; ReportError
// writes it as it is, flushed, and to the log too.
void ShowError(const std::string& text);
void ReportError(const std::string& line);
// The run did not do all its work (an error was shown or reported): its exit
// code is kExitRunErrors.
void NoteRunError();
bool RunErrorsNoted();
// How many errors were noted so far.
int RunErrorCount();
// ExitRun with kExitDone, or kExitRunErrors after an error was noted.
[[noreturn]] void EndRun();

// "+++ internal error: " + text; the run goes on.
void ShowInternalError(const std::string& text);
// ShowInternalError, then StopRun.
[[noreturn]] void InternalError(const std::string& text);
// Orderly stop on a failure, exit code kExitRunErrors.
[[noreturn]] void StopRun();
// Input/output error that no caller handles: the stop work, then exit code =
// the DOS error number.
[[noreturn]] void IoErrorStop(int dosError);

}  // namespace vorlix
