// The canonical form of a path: the final path Windows gives for the longest
// part of it that exists, the rest appended as it is spelt.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {

// The final path of an existing entry; false when it cannot be opened.
bool FinalPathOf(const std::wstring& api, std::wstring* final) {
  // No access asked: attributes and name only, whatever the sharing.
  HANDLE h = ::CreateFileW(api.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(h);
  if (n == 0 || n >= buffer.size()) return false;
  buffer.resize(n);
  *final = std::move(buffer);
  return true;
}

// "\\", "X:", "X:\\" or "\\\\host\\share".
bool IsRoot(const std::string& host) {
  if (host == "\\" || (host.size() == 2 && host[1] == ':')) return true;
  if (host.size() == 3 && host[1] == ':' && host[2] == '\\') return true;
  if (host.rfind("\\\\", 0) != 0) return false;
  const size_t share = host.find('\\', 2);
  return share == std::string::npos || host.find('\\', share + 1) == std::string::npos;
}

}  // namespace

std::string FinalPathText(const std::wstring& final) {
  std::string text;
  (void)AnsiFromWide(WithoutLongPrefix(final), &text);  // a lost character shows as "?"
  return text;
}

std::string CanonicalHostPath(const std::string& dosPath, const PathContext& context) {
  std::string host;
  if (HostPathText(dosPath, context, &host) != kDosOk) return "";
  // Components come off the end until what is left exists.
  std::vector<std::string> rest;
  for (;;) {
    std::wstring api, final;
    if (ApiPath(host, &api) == kDosOk && FinalPathOf(api, &final)) {
      std::string text = FinalPathText(final);
      for (auto part = rest.rbegin(); part != rest.rend(); ++part) text = JoinHost(text, *part);
      return text;
    }
    // A root that cannot be opened: no such drive or share.
    if (IsRoot(host)) return "";
    const size_t cut = host.find_last_of('\\');
    if (cut == std::string::npos) {
      if (host == ".") return "";
      rest.push_back(host);
      host = ".";
      continue;
    }
    rest.push_back(host.substr(cut + 1));
    host.resize(cut == 0 || host[cut - 1] == ':' ? cut + 1 : cut);
  }
}

}  // namespace vorlix::win32
