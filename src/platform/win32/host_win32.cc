// The host beyond its files: environment, program path, clock, memory, and
// the country and code page of the system.
#include <windows.h>

#include <string>

#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

bool ProcessEnv(const std::string& name, std::string* value) {
  // The environment as it is now (not the C runtime's copy of it at start).
  std::wstring wideName;
  if (!WideFromAnsi(name, &wideName)) return false;
  std::wstring buffer(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value->clear();
      return true;
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      (void)AnsiFromWide(buffer, value);  // a character the code page lacks shows as "?"
      return true;
    }
    buffer.resize(n);
  }
}

std::string ProgramPathOfProcess() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  std::string path;
  (void)AnsiFromWide(WithoutLongPrefix(buffer), &path);
  return path;
}

DateTime LocalNow() {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  DateTime d;
  d.year = t.wYear;
  d.month = t.wMonth;
  d.day = t.wDay;
  d.hour = t.wHour;
  d.minute = t.wMinute;
  d.second = t.wSecond;
  return d;
}

void SleepFor(uint32_t milliseconds) { ::Sleep(milliseconds); }

size_t UsableCores() {
  static const size_t cores = [] {
    DWORD_PTR process = 0, system = 0;
    size_t n = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
      for (; process != 0; process &= process - 1) ++n;
    }
    return n > 0 ? n : 1;
  }();
  return cores;
}

uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return ::GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

namespace {

// What CountryFromEnvironment reads, for the one call of CountryOfSystem.
struct SystemLookup {
  const EnvLookup* env = nullptr;
  std::string locale;  // "ll_TT"
  bool fromLocale = false;
};
SystemLookup* current = nullptr;

bool Ask(const std::string& name, std::string* value) {
  if (name == "DOS_COUNTRY") return *current->env && (*current->env)(name, value);
  if (name != "LC_ALL") return false;
  current->fromLocale = true;
  if (current->locale.empty()) return false;
  *value = current->locale;
  return true;
}

// "cs-CZ", "sr-Latn-RS" as "cs_CZ", "sr_RS".
std::string PosixLocaleName(const std::string& name) {
  const size_t first = name.find('-');
  if (first == std::string::npos) return name;
  const size_t last = name.rfind('-');
  return name.substr(0, first) + "_" + name.substr(last + 1);
}

}  // namespace

host::CountrySetting CountryOfSystem(const EnvLookup& env, const std::string& localeName, uint16_t oemCodePage) {
  SystemLookup lookup{&env, PosixLocaleName(localeName), false};
  current = &lookup;
  host::CountrySetting setting = host::CountryFromEnvironment(Ask);
  current = nullptr;
  if (lookup.fromLocale && oemCodePage != 0) {
    // The country of the locale, in the code page its console uses.
    setting.codePage = oemCodePage;
    setting.info = host::CountryRecord(setting.info.countryCode, oemCodePage);
  }
  return setting;
}

std::string SystemLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SNAME, name, LOCALE_NAME_MAX_LENGTH) <= 0) return "";
  std::string text;
  return AnsiFromWide(name, &text) ? text : "";
}

uint16_t SystemOemCodePage() { return static_cast<uint16_t>(::GetOEMCP()); }

}  // namespace vorlix::win32
