// DOS path texts as Win32 paths: drives as they are (or where DOS_DRIVE_X
// puts them), case-insensitive names natively, long paths through "\\?\".
#include <windows.h>

#include <cctype>
#include <string>

#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {

// The plain form reaches MAX_PATH characters with a file name of 12 in a
// directory of 248 (the limit of CreateDirectoryW).
constexpr size_t kPlainPathMost = MAX_PATH - 12;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "\" for "/", one separator where there were several (the two of a
// "\\host\share" path stay), none at the end but that of a root.
std::string Tidy(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    out = "\\\\";
    i = 2;
  }
  for (; i < path.size(); ++i) {
    const char c = IsSeparator(path[i]) ? '\\' : path[i];
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  const bool root = out == "\\" || out == "\\\\" || (out.size() == 3 && out[1] == ':' && out[2] == '\\');
  while (!root && out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace

std::string JoinHost(const std::string& host, const std::string& name) {
  if (host.empty()) return name;
  if (IsSeparator(host.back()) || host.back() == ':') return host + name;
  return host + "\\" + name;
}

DosError HostPathText(const std::string& dosPath, const PathContext& context, std::string* host) {
  if (dosPath.empty()) return kDosPathNotFound;
  const bool drive = dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]));
  if (drive) {
    std::string name = "DOS_DRIVE_";
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
    std::string base;
    if (context.env && context.env(name, &base) && !base.empty()) {
      // The drive stands for that directory: "X:NAME" and "X:\NAME" alike.
      size_t from = 2;
      while (from < dosPath.size() && IsSeparator(dosPath[from])) ++from;
      *host = Tidy(from == dosPath.size() ? base : JoinHost(Tidy(base), dosPath.substr(from)));
      return kDosOk;
    }
    *host = Tidy(dosPath);
    return kDosOk;
  }
  if (!IsSeparator(dosPath[0]) && !context.cwd.empty()) {
    *host = Tidy(JoinHost(context.cwd, dosPath));
    return kDosOk;
  }
  *host = Tidy(dosPath);
  return kDosOk;
}

DosError ApiPath(const std::string& host, std::wstring* api) {
  if (!WideFromAnsi(host, api) || api->empty()) return kDosPathNotFound;
  if (api->size() < kPlainPathMost || api->rfind(L"\\\\?\\", 0) == 0) return kDosOk;
  // The long form takes a full path only, without "." or "..".
  DWORD n = ::GetFullPathNameW(api->c_str(), 0, nullptr, nullptr);
  if (n == 0) return LastErrorToDos();
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(api->c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return kDosPathNotFound;
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) {
    *api = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *api = L"\\\\?\\" + full;
  }
  return kDosOk;
}

DosError MapPath(const std::string& dosPath, const PathContext& context, std::wstring* api) {
  std::string host;
  const DosError rc = HostPathText(dosPath, context, &host);
  return rc != kDosOk ? rc : ApiPath(host, api);
}

DosError MissingToDos(const std::wstring& api, uint32_t error) {
  if (error != ERROR_FILE_NOT_FOUND) return Win32ErrorToDos(error);
  size_t cut = api.find_last_of(L'\\');
  if (cut == std::wstring::npos) return kDosFileNotFound;  // in the working directory
  // The parent of "X:\NAME" is the root "X:\".
  std::wstring parent = api.substr(0, cut > 0 && api[cut - 1] == L':' ? cut + 1 : cut);
  if (parent.empty()) return kDosFileNotFound;
  const DWORD a = ::GetFileAttributesW(parent.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kDosFileNotFound : kDosPathNotFound;
}

std::wstring WithoutLongPrefix(const std::wstring& api) {
  if (api.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + api.substr(8);
  if (api.rfind(L"\\\\?\\", 0) == 0) return api.substr(4);
  return api;
}

}  // namespace vorlix::win32
