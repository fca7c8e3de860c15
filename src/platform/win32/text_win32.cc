// Texts between the program's bytes and the wide calls of Win32, and Win32
// error codes as DOS error codes.
#include <windows.h>

#include <string>

#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

bool WideFromAnsi(const std::string& bytes, std::wstring* wide) {
  wide->clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide->data(), n) == n;
}

bool AnsiFromWide(const std::wstring& wide, std::string* bytes) {
  bytes->clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  // No best fit: a name shown as a look-alike would open another file.
  BOOL lossy = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
  if (n <= 0) return false;
  bytes->resize(static_cast<size_t>(n));
  lossy = FALSE;
  if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes->data(), n, nullptr, &lossy) != n) {
    return false;
  }
  return lossy == FALSE;
}

DosError Win32ErrorToDos(uint32_t error, IoStep step) {
  if (error == ERROR_SUCCESS) return kDosOk;
  switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDosWriteFault;
    default:
      break;
  }
  if (step == IoStep::kRead) return kDosReadFault;
  if (step == IoStep::kWrite) return kDosWriteFault;
  switch (error) {
    case ERROR_ALREADY_EXISTS:
      return kDosFileExists;
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kDosPathNotFound;
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
      return kDosNoMemory;
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
      return kDosAccessDenied;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return DosError{11};  // invalid format, as DOS EXEC says
    default:
      break;
  }
  // The first codes of Win32 are those of DOS.
  if (error <= 88) return DosError{static_cast<int>(error)};
  return kDosGeneralFailure;
}

DosError LastErrorToDos(IoStep step) { return Win32ErrorToDos(::GetLastError(), step); }

bool RunningUnderWine() {
  static const bool wine = [] {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

}  // namespace vorlix::win32
