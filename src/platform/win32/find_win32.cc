// Directory search: every name of the directory read in large fetches, then
// "*" and "?" over the whole name as on every host (not Windows' own
// matching, which also matches the short 8.3 names), sorted by name.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/directory_names.h"
#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {


HANDLE FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW* data) {
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, data, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
  // Hosts before Windows 7 know neither the basic information nor large fetches.
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    h = ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, data, FindExSearchNameMatch, nullptr, 0);
  }
  return h;
}

// The entry as a listing gives it; false when it is left out.
bool AsFoundFile(const WIN32_FIND_DATAW& data, const std::string& namePattern, uint8_t attributeMask,
                 bool directoriesOnly, FoundFile* f) {
  const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (directoriesOnly && !directory) return false;
  std::string name;
  // A name without bytes in the ANSI code page could not be opened by the
  // name it would be given: it is not listed.
  if (!AnsiFromWide(data.cFileName, &name) || name == "." || name == "..") return false;
  if (!host::MatchPattern(namePattern, name)) return false;
  f->attributes = DosAttributesOf(data.dwFileAttributes, name);
  const uint8_t kSpecial = kAttrDirectory | kAttrHidden | kAttrSystem;
  if ((f->attributes & kSpecial & ~attributeMask) != 0) return false;
  f->size = directory ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
  f->dosDateTime = DosTimeOfFileTime(static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                                     data.ftLastWriteTime.dwLowDateTime);
  if (!directory) f->listedBits = data.dwFileAttributes | kListedMark;
  f->name = std::move(name);
  return true;
}

// 0 and the list; 3 when the directory does not exist; kTooMany when more
// than mostEntries names match.
constexpr int kTooMany = -1;

int ListDirectory(const ListingRequest& search, const PathContext& context, size_t mostEntries,
                  std::vector<FoundFile>* found) {
  found->clear();
  const uint8_t mask = search.directoriesOnly ? search.attributeMask | kAttrDirectory : search.attributeMask;
  std::string dir, namePattern, host;
  if (!host::SplitSearchPattern(search.pattern, &dir, &namePattern)) return kDosFileNotFound;
  if (HostPathText(dir, context, &host) != kDosOk) return kDosPathNotFound;
  std::wstring api;
  if (ApiPath(JoinHost(host, "*"), &api) != kDosOk) return kDosPathNotFound;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirst(api, &data);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
      const DosError rc = Win32ErrorToDos(error);
      return rc == kDosFileNotFound ? int{kDosPathNotFound} : int{rc};
    }
    // No entry at all (the root of an empty drive), or no directory.
    std::wstring dirApi;
    if (ApiPath(host, &dirApi) != kDosOk) return kDosPathNotFound;
    const DWORD a = ::GetFileAttributesW(dirApi.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? int{kDosOk} : int{kDosPathNotFound};
  }
  bool whole = true;
  do {
    FoundFile f;
    if (!AsFoundFile(data, namePattern, mask, search.directoriesOnly, &f)) continue;
    if (mostEntries != 0 && found->size() == mostEntries) {
      whole = false;
      break;
    }
    found->push_back(std::move(f));
  } while (::FindNextFileW(h, &data));
  ::FindClose(h);
  if (!whole) {
    found->clear();
    return kTooMany;
  }
  host::SortInNameOrder(found);
  return kDosOk;
}

}  // namespace

DosError FindMatchingFiles(const ListingRequest& search, const PathContext& context, std::vector<FoundFile>* found) {
  return ListDirectory(search, context, 0, found);
}

bool ListWholeDirectory(const ListingRequest& search, const PathContext& context, size_t mostEntries,
                        std::vector<FoundFile>* found) {
  return ListDirectory(search, context, mostEntries, found) == kDosOk;
}

}  // namespace vorlix::win32
