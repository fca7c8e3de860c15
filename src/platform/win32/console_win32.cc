// Standard output and input of the Win32 backend. A console is written with
// WriteConsoleW, the bytes converted from the active code page; redirected
// output gets the bytes as they are. Output is buffered in the process and
// leaves on FlushConsole, at the end of the run or when the buffer is full; a
// failed write is reported (101), never dropped.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/host_tables.h"
#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {

constexpr size_t kConsoleBufferLimit = 32768;
// The DOS code pages whose tables the platform carries.
constexpr uint16_t kBuiltInCodePages[] = {437, 850, 852, 866, 867, 895};

struct ConsoleState {
  bool probed = false;
  bool console = false;
  HANDLE out = INVALID_HANDLE_VALUE;
  uint16_t codePage = 437;
  std::string pending;
};
ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

void Probe() {
  ConsoleState& c = Console();
  if (c.probed) return;
  c.probed = true;
  c.out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  c.console = c.out != INVALID_HANDLE_VALUE && c.out != nullptr && ::GetFileType(c.out) == FILE_TYPE_CHAR &&
              ::GetConsoleMode(c.out, &mode);
}

bool BuiltIn(uint16_t codePage) {
  for (uint16_t known : kBuiltInCodePages) {
    if (known == codePage) return true;
  }
  return false;
}

DosError WriteBytes(HANDLE out, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD w = 0;
    if (!::WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &w, nullptr)) {
      return LastErrorToDos(IoStep::kWrite);
    }
    if (w == 0) return kDosWriteFault;
    done += w;
  }
  return kDosOk;
}

DosError WriteText(HANDLE out, const std::wstring& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD w = 0;
    // Pieces a console takes in one call whatever its buffer.
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
    if (!::WriteConsoleW(out, text.data() + done, ask, &w, nullptr)) return LastErrorToDos(IoStep::kWrite);
    if (w == 0) return kDosWriteFault;
    done += w;
  }
  return kDosOk;
}

}  // namespace

std::wstring ConsoleText(const std::string& bytes, uint16_t codePage) {
  std::string shown = bytes;
  for (char& ch : shown) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u < 32 || u == 127) ch = '?';
  }
  std::wstring text;
  if (!BuiltIn(codePage)) {
    // Another code page of the system (1250, 1252 ...), when it has one.
    const int n = ::MultiByteToWideChar(codePage, 0, shown.data(), static_cast<int>(shown.size()), nullptr, 0);
    if (n > 0) {
      text.resize(static_cast<size_t>(n));
      ::MultiByteToWideChar(codePage, 0, shown.data(), static_cast<int>(shown.size()), text.data(), n);
      return text;
    }
    codePage = 437;
  }
  text.reserve(shown.size());
  for (char ch : shown) {
    text += static_cast<wchar_t>(host::CodePageToUnicode(codePage, static_cast<uint8_t>(ch)));
  }
  return text;
}

DosError ConsoleWrite(const std::string& bytes, bool endLine, uint16_t codePage) {
  Probe();
  ConsoleState& c = Console();
  // The text of a console goes out in the code page it was written in.
  if (c.console && codePage != c.codePage && !c.pending.empty()) {
    if (DosError rc = ConsoleFlush(); rc != kDosOk) return rc;
  }
  c.codePage = codePage;
  c.pending += bytes;
  if (endLine) c.pending += '\n';
  if (c.pending.size() < kConsoleBufferLimit) return kDosOk;
  return ConsoleFlush();
}

DosError ConsoleFlush() {
  ConsoleState& c = Console();
  if (c.pending.empty()) return kDosOk;
  std::string out;
  out.swap(c.pending);
  // A process started without any standard output writes to nowhere, as a
  // DOS program started without one writes to NUL.
  if (c.out == nullptr || c.out == INVALID_HANDLE_VALUE) return kDosOk;
  if (!c.console) return WriteBytes(c.out, out);
  // Line ends are no control bytes to a console.
  std::wstring text;
  size_t from = 0;
  while (from <= out.size()) {
    const size_t end = out.find('\n', from);
    text += ConsoleText(out.substr(from, end == std::string::npos ? std::string::npos : end - from), c.codePage);
    if (end == std::string::npos) break;
    text += L'\n';
    from = end + 1;
  }
  return WriteText(c.out, text);
}

void ForgetConsole() {
  (void)ConsoleFlush();  // what was written goes where it was meant to
  Console() = ConsoleState{};
}

bool ConsoleReadLine(std::string* line) {
  (void)ConsoleFlush();  // a prompt shows before the program waits
  line->clear();
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr) return false;
  bool any = false;
  for (;;) {
    char ch = 0;
    DWORD n = 0;
    if (!::ReadFile(in, &ch, 1, &n, nullptr) || n == 0) return any;
    any = true;
    if (ch == '\n') break;
    *line += ch;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace vorlix::win32
