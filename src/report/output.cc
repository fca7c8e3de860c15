// OutputChannel, LogChannel and the ways the process ends.
#include "report/output.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vorlix {
namespace {

// Output to files is gathered and written in pieces of about this size.
constexpr size_t kChannelBufferSize = 64 * 1024;
// Kept back so that the "Heap Error" stop can still build its line.
constexpr size_t kHeapReserveSize = 64 * 1024;
constexpr std::string_view kCrLf = "\r\n";

struct FileChannel {
  std::unique_ptr<ByteFile> file;
  std::string pending;
};

struct OutputState {
  FileChannel diagnosticFile;  // OutputChannel while option X names a file
  FileChannel log;             // LogChannel
  bool stopping = false;       // the process is ending: write errors are ignored
  std::unique_ptr<char[]> heapReserve;
  std::vector<std::function<void()>> stopWork;  // FinishOnStop, in that order
  bool finishing = false;                       // the stop work is running or done
  int errorsNoted = 0;                          // not 0: the exit code is kExitRunErrors
  bool diagnostics = false;                     // option X
  bool trace = false;                           // option Y
  int language = 1;                             // block of the message table
};

// The one record of the program that is process-wide outside the platform:
// a stop is raised from deep inside any floor (and from the allocator's
// new-handler, which takes no argument), and it must reach the channels, the
// work registered for it and the switches that every floor's diagnostic and
// trace lines obey. Everything else a run works on is handed down from the
// driver's run context.
struct ReportState {
  OutputState output;
  // Apart from the output state: the console's alphabet outlives a reset of
  // the channels. It reads the run context that set it (SetConsoleForm).
  ConsoleForm form;
};

ReportState& Report() {
  static ReportState state;
  return state;
}

OutputState& State() { return Report().output; }
ConsoleForm& Form() { return Report().form; }

std::string InConsoleForm(const std::string& text) {
  const ConsoleForm& form = Form();
  return form ? form(text) : text;
}

// Writes what the channel holds. The bytes are gone afterwards either way, so
// a stop that follows a failure does not try them again.
int Push(FileChannel& channel) {
  if (!channel.file || channel.pending.empty()) return kDosOk;
  int error = channel.file->Write(channel.pending.data(), channel.pending.size());
  channel.pending.clear();
  return error;
}

// A channel that failed is dropped before the stop, so the stop's own line
// cannot fail on it again (it reaches the console instead).
void ChannelFailed(FileChannel& channel, int error) {
  channel.file.reset();
  channel.pending.clear();
  if (!State().stopping) IoErrorStop(error);
}

void Append(FileChannel& channel, std::string_view text) {
  channel.pending.append(text);
  if (channel.pending.size() >= kChannelBufferSize) {
    int error = Push(channel);
    if (error != kDosOk) ChannelFailed(channel, error);
  }
}

void Out(std::string_view text, bool endLine) {
  FileChannel& diagnostic = State().diagnosticFile;
  if (diagnostic.file) {
    Append(diagnostic, text);
    if (endLine) Append(diagnostic, kCrLf);
    return;
  }
  int error = Os().host().WriteConsole(std::string(text), endLine);
  if (error != kDosOk && !State().stopping) IoErrorStop(error);
}

int Close(FileChannel& channel) {
  if (!channel.file) return kDosOk;
  int error = Push(channel);
  int closeError = channel.file->Close();
  channel.file.reset();
  return error != kDosOk ? error : closeError;
}

// Everything to the operating system and both files closed; the first error.
int FinishChannels() {
  OutputState& s = State();
  int error = Close(s.log);
  int outputError = Close(s.diagnosticFile);
  if (error == kDosOk) error = outputError;
  int consoleError = Os().host().FlushConsole();
  return error != kDosOk ? error : consoleError;
}

std::string IoErrorLine(int dosError) { return "+++ Input/output error " + NumberText(dosError); }

void HeapErrorStop() {
  OutputState& s = State();
  if (!s.heapReserve) Os().host().Exit(kExitRunErrors);  // not even the reserve was enough
  s.heapReserve.reset();
  InternalError("Heap Error");
}

}  // namespace

bool DiagnosticsOn() { return State().diagnostics; }
bool TraceOn() { return State().trace; }
void SetDiagnostics(bool on) { State().diagnostics = on; }
void SetTrace(bool on) { State().trace = on; }
int MessageLanguage() { return State().language; }
void SetMessageLanguage(int language) { State().language = language; }

void SetConsoleForm(ConsoleForm form) { Form() = std::move(form); }

void ShowLine(const std::string& text) { Out(InConsoleForm(text), true); }
void ShowText(const std::string& text) { Out(InConsoleForm(text), false); }
void WriteOutputLine(const std::string& text) { Out(text, true); }
void WriteOutputText(const std::string& text) { Out(text, false); }

void Diag(const std::string& line) {
  if (DiagnosticsOn()) Out(line, true);
}

void Trace(std::string_view text, std::string_view more) {
  if (!TraceOn() || !DiagnosticsOn()) return;
  std::string line = "* ";
  line.append(text);
  line.append(more);
  Out(line, true);
  FlushOutput();
}

void FlushOutput() {
  FileChannel& diagnostic = State().diagnosticFile;
  if (diagnostic.file) {
    int error = Push(diagnostic);
    if (error != kDosOk) ChannelFailed(diagnostic, error);
    return;
  }
  int error = Os().host().FlushConsole();
  if (error != kDosOk && !State().stopping) IoErrorStop(error);
}

void FlushLog() {
  FileChannel& log = State().log;
  int error = Push(log);
  if (error != kDosOk) ChannelFailed(log, error);
}

bool LogOpen() { return State().log.file != nullptr; }

void WriteLogLine(const std::string& text) {
  FileChannel& log = State().log;
  if (!log.file) return;
  // Names and subjects come from packets: a CR or LF in one would forge log
  // lines, an escape sequence would reach the terminal the log is read on.
  std::string line = text;
  for (char& c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  Append(log, line);
  Append(log, kCrLf);
}

int RedirectOutput(const std::string& path) {
  OutputState& s = State();
  int error = Close(s.diagnosticFile);
  if (error != kDosOk) IoErrorStop(error);
  std::unique_ptr<ByteFile> file;
  error = Os().files().Open(path, OpenMode::kCreate, &file);
  if (error == kDosOk) s.diagnosticFile.file = std::move(file);
  return error;
}

int OpenLogFile(std::string& name) {
  OutputState& s = State();
  int error = Close(s.log);
  if (error != kDosOk) IoErrorStop(error);
  std::unique_ptr<ByteFile> file;
  if (!name.empty()) {
    error = Os().files().Open(name, OpenMode::kAppend, &file);
    if (error == kDosFileNotFound) error = Os().files().Open(name, OpenMode::kCreate, &file);
  }
  Diag("# LogFile=" + name + "  ioerror=" + NumberText(error));
  if (error == kDosOk) {
    s.log.file = std::move(file);
  } else {
    name.clear();
  }
  return error;
}

void WriteLogBanner(const std::string& stamp) {
  WriteLogLine("");
  WriteLogLine(std::string(" Vorlix v") + kVersionText + "   " + stamp);
  WriteLogLine(std::string(42, '-'));
}

void CloseLogFile() {
  int error = Close(State().log);
  if (error != kDosOk) IoErrorStop(error);
}

void NoteRunError() { ++State().errorsNoted; }
bool RunErrorsNoted() { return State().errorsNoted > 0; }
int RunErrorCount() { return State().errorsNoted; }

void ShowError(const std::string& text) {
  NoteRunError();
  ShowLine(text);
}

void ReportError(const std::string& line) {
  NoteRunError();
  WriteOutputLine(line);
  FlushOutput();
  if (LogOpen()) {
    WriteLogLine(line);
    FlushLog();
  }
}

void EndRun() { ExitRun(RunErrorsNoted() ? kExitRunErrors : kExitDone); }

void ShowInternalError(const std::string& text) {
  NoteRunError();
  Out("+++ internal error: " + text, true);
}

void InternalError(const std::string& text) {
  ShowInternalError(text);
  StopRun();
}

void FinishOnStop(std::function<void()> work) { State().stopWork.push_back(std::move(work)); }

namespace {

// What the run leaves half done is cleared away first (the temporary files of
// a packet that is tossed again); a stop from inside that work must not recurse.
void DoStopWork() {
  OutputState& s = State();
  if (s.finishing) return;
  s.finishing = true;
  for (size_t i = 0; i < s.stopWork.size(); ++i) s.stopWork[i]();
}

}  // namespace

void StopRun() {
  DoStopWork();
  ExitRun(kExitRunErrors);
}

void IoErrorStop(int dosError) {
  OutputState& s = State();
  DoStopWork();
  if (!s.stopping) {
    s.stopping = true;
    Out(IoErrorLine(dosError), true);
    FinishChannels();
  }
  Os().host().Exit(dosError);
  std::abort();  // Exit does not return
}

void ExitRun(int exitCode) {
  OutputState& s = State();
  if (!s.stopping) {
    s.stopping = true;
    int error = FinishChannels();
    if (error != kDosOk) {
      // The channels are closed by now; the console is what is left.
      (void)Os().host().WriteConsole(IoErrorLine(error), true);  // the run ends with this error already: a console error would only hide it
      (void)Os().host().FlushConsole();  // the run ends with this error already: a console error would only hide it
      exitCode = error;
    }
  }
  Os().host().Exit(exitCode);
  std::abort();  // Exit does not return
}

void InstallHeapErrorStop() {
  State().heapReserve.reset(new char[kHeapReserveSize]);
  std::set_new_handler(HeapErrorStop);
}

void ResetOutput() {
  std::set_new_handler(nullptr);
  State() = OutputState{};
}

}  // namespace vorlix
