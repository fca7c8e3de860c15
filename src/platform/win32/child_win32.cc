// Child programs: started with CreateProcessW, never through cmd.exe, each
// argument quoted so that the child's C runtime (CommandLineToArgvW's rules)
// reads back exactly what was passed; the answer comes back through a pipe
// whose write handle, and only it and the standard handles, the child
// inherits.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/limits.h"
#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {

std::string LastName(const std::string& host) {
  const size_t cut = host.find_last_of("\\/:");
  return cut == std::string::npos ? host : host.substr(cut + 1);
}

bool IsFile(const std::string& host, DosError* rc) {
  std::wstring api;
  *rc = ApiPath(host, &api);
  if (*rc != kDosOk) return false;
  const DWORD a = ::GetFileAttributesW(api.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    *rc = MissingToDos(api, ::GetLastError());
    return false;
  }
  *rc = (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kDosAccessDenied : kDosOk;
  return *rc == kDosOk;
}

// The program file: the path as given, with ".exe" or ".com" when it names
// none, else (a bare name) the first of the search path.
DosError ResolveProgram(const std::string& program, const PathContext& context, std::string* host) {
  std::string given;
  if (DosError rc = HostPathText(program, context, &given); rc != kDosOk) return rc;
  DosError first = kDosOk;
  std::vector<std::string> candidates = {given};
  if (LastName(given).find('.') == std::string::npos) {
    candidates.push_back(given + ".exe");
    candidates.push_back(given + ".com");
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    DosError rc = kDosOk;
    if (IsFile(candidates[i], &rc)) {
      *host = candidates[i];
      return kDosOk;
    }
    if (i == 0) first = rc;
  }
  if (program.find_first_of("\\/:") != std::string::npos) return first;
  std::wstring name, found(MAX_PATH, L'\0');
  if (!WideFromAnsi(program, &name)) return kDosFileNotFound;
  DWORD n = ::SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
  if (n >= found.size()) {
    found.resize(n + 1);
    n = ::SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
  }
  if (n == 0 || n >= found.size()) return first;
  found.resize(n);
  return AnsiFromWide(found, host) ? kDosOk : kDosFileNotFound;
}

// Reads the answer until a NUL, the end of the pipe or kAnswerBufferSize
// bytes. Once the child has ended, only what is already in the pipe counts,
// so a grandchild that keeps the pipe open cannot hold the run.
std::string ReadAnswer(HANDLE pipe, HANDLE process) {
  std::string got;
  bool ended = false;
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;  // every writer is gone
    if (available > 0) {
      char buffer[256];
      DWORD n = 0;
      if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0) break;
      for (DWORD i = 0; i < n; ++i) {
        if (buffer[i] == '\0' || got.size() >= kAnswerBufferSize) return got;
        got += buffer[i];
      }
      if (got.size() >= kAnswerBufferSize) return got;
      continue;
    }
    if (ended) break;
    ended = ::WaitForSingleObject(process, 50) == WAIT_OBJECT_0;
  }
  return got;
}

// Inheritable copies of the standard handles that exist.
std::vector<HANDLE> InheritableStandardHandles(STARTUPINFOW* startup) {
  std::vector<HANDLE> copies;
  HANDLE* slots[] = {&startup->hStdInput, &startup->hStdOutput, &startup->hStdError};
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    HANDLE h = ::GetStdHandle(which[i]);
    HANDLE copy = nullptr;
    if (h != nullptr && h != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      copies.push_back(copy);
      *slots[i] = copy;
    }
  }
  startup->dwFlags |= STARTF_USESTDHANDLES;
  return copies;
}

// CreateProcessW with only `inherited` inherited where the host can limit
// it; without the limit where it cannot.
bool Start(const std::wstring& application, std::wstring commandLine, STARTUPINFOEXW* startup,
           std::vector<HANDLE> inherited, PROCESS_INFORMATION* process) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  bool limited = size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &size);
  if (limited && !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                              inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    ::DeleteProcThreadAttributeList(list);
    limited = false;
  }
  startup->lpAttributeList = limited ? list : nullptr;
  startup->StartupInfo.cb = limited ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
  bool started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  limited ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr, &startup->StartupInfo,
                                  process) != 0;
  if (limited) {
    // A host that refuses the list (console handles before Windows 8): the
    // handles of this process are not inheritable but for these anyway.
    if (!started && ::GetLastError() == ERROR_INVALID_PARAMETER) {
      startup->lpAttributeList = nullptr;
      startup->StartupInfo.cb = sizeof(STARTUPINFOW);
      started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup->StartupInfo, process) != 0;
    }
    ::DeleteProcThreadAttributeList(list);
  }
  return started;
}

}  // namespace

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      // Before the closing quote, each backslash is doubled.
      out.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out += arg[i];
  }
  out += '"';
  return out;
}

std::string CommandLineOf(const std::string& program, const std::vector<std::string>& args) {
  // The program name is read up to the next quote, without escapes.
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " " + QuoteArgument(a);
  return line;
}

bool IsBatchProgram(const std::string& host) {
  // Windows drops trailing dots and spaces: "QUERY.BAT. " is QUERY.BAT.
  std::string name = LastName(host);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  const std::string folded = host::FoldName(name);
  const size_t dot = folded.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = folded.substr(dot);
  return extension == ".bat" || extension == ".cmd";
}

DosError RunChild(const std::string& program, const std::vector<std::string>& args, const PathContext& context,
                  std::string* answer) {
  answer->clear();
  std::string host;
  if (DosError rc = ResolveProgram(program, context, &host); rc != kDosOk) return rc;
  if (IsBatchProgram(host)) {
    // CreateProcessW would hand it to cmd.exe, which reads the arguments as
    // commands: outside input must not become one.
    (void)ConsoleWrite("+++ " + program + " is a batch file: it is not started (no command shell runs it)", true, 437);
    return kDosAccessDenied;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return LastErrorToDos();
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::vector<std::string> passed;
  for (const std::string& a : args) {
    passed.push_back(a == kAnswerBufferArgument ? std::to_string(reinterpret_cast<uintptr_t>(writeEnd)) : a);
  }
  std::wstring application, commandLine;
  if (!WideFromAnsi(host, &application) || !WideFromAnsi(CommandLineOf(host, passed), &commandLine)) {
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    return kDosFileNotFound;
  }
  (void)ConsoleFlush();  // the child's output comes after ours
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::vector<HANDLE> inherited = InheritableStandardHandles(&startup.StartupInfo);
  const std::vector<HANDLE> copies = inherited;
  inherited.push_back(writeEnd);
  PROCESS_INFORMATION process{};
  const bool started = Start(application, commandLine, &startup, inherited, &process);
  const DWORD error = started ? 0 : ::GetLastError();
  for (HANDLE h : copies) ::CloseHandle(h);
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    return Win32ErrorToDos(error);
  }
  ::CloseHandle(process.hThread);
  *answer = ReadAnswer(readEnd, process.hProcess);
  ::CloseHandle(readEnd);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  return kDosOk;
}

}  // namespace vorlix::win32
