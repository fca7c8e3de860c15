// The end-to-end harness on Windows: CreateProcessW with three pipes, read on
// threads of their own (there is no poll for pipes).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "process_harness.h"

namespace vorlix::e2e {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

// One argument as the C runtime of the child splits it again: quotes around
// it when it holds a space, a tab or a quote (or is empty); backslashes
// doubled where a quote follows them.
void AppendQuoted(std::wstring* line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += arg;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line->append(backslashes * 2 + 1, L'\\');
    } else {
      line->append(backslashes, L'\\');
    }
    backslashes = 0;
    *line += c;
  }
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

// Reads a pipe to its end.
void ReadAll(HANDLE pipe, std::string* sink) {
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) sink->append(chunk, got);
}

void CloseIf(HANDLE* h) {
  if (*h != nullptr && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = nullptr;
}

}  // namespace

struct Process::State {
  HANDLE process = nullptr;
  std::thread outReader, errReader, inWriter;
  std::string output, errorOutput;
  int timeoutSeconds = 120;
};

Process::Process() : state_(std::make_unique<State>()) {}

Process::~Process() {
  if (state_->process != nullptr) {
    Kill();
    (void)Wait();
  }
}

bool Process::Start(const ProcessOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
         errWrite = nullptr;
  auto closeAll = [&] {
    for (HANDLE* h : {&inRead, &inWrite, &outRead, &outWrite, &errRead, &errWrite}) CloseIf(h);
  };
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    closeAll();
    return false;
  }
  // The parent's ends stay in the parent.
  for (HANDLE h : {inWrite, outRead, errRead}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);

  std::wstring line;
  AppendQuoted(&line, Wide(options.program));
  for (const std::string& arg : options.args) {
    line += L' ';
    AppendQuoted(&line, Wide(arg));
  }
  // The environment block: NAME=value entries sorted by name, then an empty one.
  std::wstring block;
  for (const auto& [name, value] : options.env) {
    block += Wide(name + "=" + value);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION info{};
  const std::wstring program = Wide(options.program);
  const std::wstring dir = Wide(options.workDir);
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                      dir.empty() ? nullptr : dir.c_str(), &startup, &info);
  CloseIf(&inRead);
  CloseIf(&outWrite);
  CloseIf(&errWrite);
  if (!started) {
    closeAll();
    return false;
  }
  CloseHandle(info.hThread);
  state_->process = info.hProcess;
  state_->timeoutSeconds = options.timeoutSeconds;
  state_->outReader = std::thread([outRead, this] {
    ReadAll(outRead, &state_->output);
    CloseHandle(outRead);
  });
  state_->errReader = std::thread([errRead, this] {
    ReadAll(errRead, &state_->errorOutput);
    CloseHandle(errRead);
  });
  // The program may end without reading its input: the write then fails.
  state_->inWriter = std::thread([inWrite, input = options.input] {
    size_t done = 0;
    while (done < input.size()) {
      DWORD wrote = 0;
      if (!WriteFile(inWrite, input.data() + done, static_cast<DWORD>(input.size() - done), &wrote, nullptr) ||
          wrote == 0) {
        break;
      }
      done += wrote;
    }
    CloseHandle(inWrite);
  });
  return true;
}

ProcessResult Process::Wait() {
  ProcessResult result;
  if (state_->process == nullptr) return result;
  const DWORD waited = WaitForSingleObject(state_->process, static_cast<DWORD>(state_->timeoutSeconds) * 1000);
  if (waited != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(state_->process, 1);
    WaitForSingleObject(state_->process, INFINITE);
  }
  DWORD code = 0;
  if (GetExitCodeProcess(state_->process, &code)) result.exitCode = static_cast<int>(code);
  CloseIf(&state_->process);
  for (std::thread* t : {&state_->inWriter, &state_->outReader, &state_->errReader}) {
    if (t->joinable()) t->join();
  }
  result.output = std::move(state_->output);
  result.errorOutput = std::move(state_->errorOutput);
  state_->output.clear();
  state_->errorOutput.clear();
  return result;
}

void Process::Kill() {
  if (state_->process != nullptr) TerminateProcess(state_->process, 1);
}

ProcessResult RunProcess(const ProcessOptions& options) {
  Process process;
  if (!process.Start(options)) return ProcessResult{};
  return process.Wait();
}

std::map<std::string, std::string> SystemEnvironment() {
  // What Windows programs expect to find; the rest comes from the test.
  std::map<std::string, std::string> vars;
  for (const char* name : {"SystemRoot", "SystemDrive", "windir", "TEMP", "TMP", "PATH", "COMSPEC", "WINEPREFIX"}) {
    wchar_t value[32768];
    DWORD n = GetEnvironmentVariableW(Wide(name).c_str(), value, 32768);
    if (n > 0 && n < 32768) vars[name] = Narrow(std::wstring(value, n));
  }
  return vars;
}

std::string MakeTempDirectory(const std::string& prefix) {
  static int made = 0;
  std::random_device random;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir =
        tmp / (prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(random() % 100000) + "-" +
               std::to_string(++made));
    std::error_code ec;
    // In the form the gateway shows paths in: backslashes.
    if (std::filesystem::create_directory(dir, ec)) return std::filesystem::path(dir).make_preferred().string() + "\\";
  }
  std::fprintf(stderr, "cannot make a directory in %s\n", tmp.string().c_str());
  std::abort();
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

bool InstallProgram(const std::string& from, const std::string& to) {
  std::error_code ec;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

bool InstallFile(const std::string& from, const std::string& to) { return InstallProgram(from, to); }

bool HasArchiveAttribute(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
}

bool SetArchiveAttribute(const std::string& path, bool set) {
  const std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes = set ? (attributes | FILE_ATTRIBUTE_ARCHIVE) : (attributes & ~DWORD{FILE_ATTRIBUTE_ARCHIVE});
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(wide.c_str(), attributes) != 0;
}

bool ArchiveAttributeIsFixed() {
  // Only wine exports wine_get_version from ntdll.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vorlix::e2e
