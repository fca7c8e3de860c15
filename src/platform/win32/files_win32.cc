// Files, attributes and directories of the Win32 backend. Names are found
// whatever their case by Windows itself; the read-only attribute is checked
// here before any write or removal, since not every host enforces it for
// every user (wine run by the superuser does not).
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {

// Shared as a POSIX file is: others may read, write, rename and remove it
// while it is open, as the program expects of every host.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What SetFileAttributesW sets: every one of them is passed on, so that a
// change of the DOS attributes leaves the others as they were.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_TEMPORARY;

class Win32ByteFile : public ByteFile {
 public:
  Win32ByteFile(HANDLE handle, std::wstring api, bool appends, bool writable)
      : handle_(handle), api_(std::move(api)), appends_(appends), writable_(writable) {}
  ~Win32ByteFile() override { (void)Close(); }  // a destroyed file no longer has a caller to tell

  DosError Read(void* data, size_t n, size_t* got) override {
    *got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
    char* p = static_cast<char*>(data);
    while (*got < n) {
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(n - *got, 1u << 30));
      DWORD r = 0;
      if (!::ReadFile(handle_, p + *got, ask, &r, nullptr)) return LastErrorToDos(IoStep::kRead);
      if (r == 0) break;
      *got += r;
    }
    return kDosOk;
  }

  DosError Write(const void* data, size_t n) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
    if (appends_) {
      LARGE_INTEGER zero{};
      if (!::SetFilePointerEx(handle_, zero, nullptr, FILE_END)) return LastErrorToDos(IoStep::kWrite);
    }
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
      DWORD w = 0;
      if (!::WriteFile(handle_, p + done, ask, &w, nullptr)) return LastErrorToDos(IoStep::kWrite);
      if (w == 0) return kDosWriteFault;  // a short write is a full disk
      done += w;
    }
    return kDosOk;
  }

  DosError Seek(uint64_t offset) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? kDosOk : LastErrorToDos();
  }

  DosError Position(uint64_t* offset) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
    LARGE_INTEGER zero{}, at{};
    if (!::SetFilePointerEx(handle_, zero, &at, FILE_CURRENT)) return LastErrorToDos();
    *offset = static_cast<uint64_t>(at.QuadPart);
    return kDosOk;
  }

  DosError Size(uint64_t* size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
    LARGE_INTEGER s{};
    if (!::GetFileSizeEx(handle_, &s)) return LastErrorToDos();
    *size = static_cast<uint64_t>(s.QuadPart);
    return kDosOk;
  }

  DosError Sync() override {
    if (handle_ == INVALID_HANDLE_VALUE) return kDosInvalidHandle;
    if (writable_) return ::FlushFileBuffers(handle_) ? kDosOk : LastErrorToDos(IoStep::kWrite);
    // FlushFileBuffers wants a handle with write access: one of its own.
    HANDLE h = ::CreateFileW(api_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastErrorToDos();
    const DosError rc = ::FlushFileBuffers(h) ? kDosOk : LastErrorToDos(IoStep::kWrite);
    ::CloseHandle(h);
    return rc;
  }

  DosError Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return kDosOk;
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(h) ? kDosOk : LastErrorToDos(IoStep::kWrite);
  }

 private:
  HANDLE handle_;
  std::wstring api_;
  bool appends_;
  bool writable_;
};

// The attributes of an existing entry; 2 or 3 when it is missing.
DosError AttributesOf(const std::wstring& api, DWORD* attributes) {
  *attributes = ::GetFileAttributesW(api.c_str());
  return *attributes == INVALID_FILE_ATTRIBUTES ? MissingToDos(api, ::GetLastError()) : kDosOk;
}

std::string LastName(const std::string& host) {
  const size_t cut = host.find_last_of("\\/:");
  return cut == std::string::npos ? host : host.substr(cut + 1);
}

uint32_t DosTimeOfSystemTime(const SYSTEMTIME& local) {
  if (local.wYear < 1980 || local.wYear > 2107) return PackDosDateTime(DateTime{});
  DateTime d;
  d.year = local.wYear;
  d.month = local.wMonth;
  d.day = local.wDay;
  d.hour = local.wHour;
  d.minute = local.wMinute;
  d.second = local.wSecond;
  return PackDosDateTime(d);
}

}  // namespace

uint8_t DosAttributesOf(uint32_t win32Attributes, const std::string& name) {
  uint8_t a = 0;
  if (win32Attributes & FILE_ATTRIBUTE_READONLY) a |= kAttrReadOnly;
  if (win32Attributes & FILE_ATTRIBUTE_HIDDEN) a |= kAttrHidden;
  if (win32Attributes & FILE_ATTRIBUTE_SYSTEM) a |= kAttrSystem;
  if (win32Attributes & FILE_ATTRIBUTE_DIRECTORY) a |= kAttrDirectory;
  if (win32Attributes & FILE_ATTRIBUTE_ARCHIVE) a |= kAttrArchive;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  return a;
}

uint32_t WithDosAttributes(uint32_t win32Attributes, uint8_t attributes) {
  uint32_t a = win32Attributes & ~static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  if (attributes & kAttrReadOnly) a |= FILE_ATTRIBUTE_READONLY;
  if (attributes & kAttrArchive) a |= FILE_ATTRIBUTE_ARCHIVE;
  return a;
}

uint32_t DosTimeOfFileTime(uint64_t fileTime) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(fileTime);
  ft.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME utc, local;
  // The local time of that day, with the daylight saving time of that day.
  if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return PackDosDateTime(DateTime{});
  }
  return DosTimeOfSystemTime(local);
}

DosError OpenFile(const std::string& path, OpenMode mode, const PathContext& context, std::unique_ptr<ByteFile>* file) {
  file->reset();
  std::wstring api;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  if (mode == OpenMode::kRead) {
    // One call for the files a scan reads by the thousand: Windows itself
    // tells a missing file (2, 3) and a directory (5).
    HANDLE h = ::CreateFileW(api.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return MissingToDos(api, ::GetLastError());
    *file = std::make_unique<Win32ByteFile>(h, std::move(api), false, false);
    return kDosOk;
  }
  DWORD attributes = ::GetFileAttributesW(api.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DosError missing = MissingToDos(api, ::GetLastError());
    if (missing != kDosFileNotFound) return missing;
    if (mode != OpenMode::kCreate && mode != OpenMode::kCreateNew) return kDosFileNotFound;
  } else if (mode == OpenMode::kCreateNew) {
    return kDosFileExists;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return kDosAccessDenied;
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return kDosAccessDenied;
  }
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::kRead:  // opened above
    case OpenMode::kReadWrite:
      break;
    // Not CREATE_ALWAYS: that fails on a hidden file and replaces the
    // attributes of the file; a truncation keeps them.
    case OpenMode::kCreate:
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::kCreateNew:
      disposition = CREATE_NEW;
      break;
    case OpenMode::kAppend:
      access = GENERIC_WRITE;
      break;
  }
  HANDLE h = ::CreateFileW(api.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return MissingToDos(api, ::GetLastError());
  if (mode == OpenMode::kCreate && !::SetEndOfFile(h)) {
    const DosError rc = LastErrorToDos();
    ::CloseHandle(h);
    return rc;
  }
  *file = std::make_unique<Win32ByteFile>(h, std::move(api), mode == OpenMode::kAppend, mode != OpenMode::kRead);
  return kDosOk;
}

DosError RemoveFile(const std::string& path, const PathContext& context) {
  std::wstring api;
  DWORD attributes = 0;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  if (DosError rc = AttributesOf(api, &attributes); rc != kDosOk) return rc;
  // DOS refuses to delete a read-only file or a directory.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return kDosAccessDenied;
  return ::DeleteFileW(api.c_str()) ? kDosOk : LastErrorToDos();
}

DosError RenameFile(const std::string& from, const std::string& to, const PathContext& context) {
  std::wstring source, target;
  DWORD attributes = 0;
  if (DosError rc = MapPath(from, context, &source); rc != kDosOk) return rc;
  if (DosError rc = MapPath(to, context, &target); rc != kDosOk) return rc;
  if (DosError rc = AttributesOf(source, &attributes); rc != kDosOk) return rc;
  // Windows renames a file to another spelling of its own name: that name
  // exists, and an existing name is never replaced.
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return kDosFileExists;
  // No MOVEFILE_REPLACE_EXISTING: a target that appears meanwhile stays (183, 80).
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return kDosOk;
  return MissingToDos(target, ::GetLastError());
}

DosError GetAttributesOf(const std::string& path, const PathContext& context, uint8_t* attributes) {
  *attributes = 0;
  std::wstring api;
  DWORD a = 0;
  std::string host;
  if (DosError rc = HostPathText(path, context, &host); rc != kDosOk) return rc;
  if (DosError rc = ApiPath(host, &api); rc != kDosOk) return rc;
  if (DosError rc = AttributesOf(api, &a); rc != kDosOk) return rc;
  *attributes = DosAttributesOf(a, LastName(host));
  return kDosOk;
}

DosError SetAttributesOf(const std::string& path, const PathContext& context, uint8_t attributes) {
  std::wstring api;
  DWORD a = 0;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  if (DosError rc = AttributesOf(api, &a); rc != kDosOk) return rc;
  const DWORD wanted = WithDosAttributes(a, attributes);
  if (wanted == a) return kDosOk;
  const DWORD set = wanted & kSettable;
  return ::SetFileAttributesW(api.c_str(), set != 0 ? set : FILE_ATTRIBUTE_NORMAL) ? kDosOk : LastErrorToDos();
}

std::vector<DosError> SetAttributesOfEach(const std::vector<AttributeChange>& changes, const PathContext& context) {
  std::vector<DosError> results(changes.size(), kDosOk);
  struct Change {
    size_t file;
    std::wstring api;
    DWORD attributes;
    DWORD error = ERROR_SUCCESS;
  };
  std::vector<Change> sets;
  // The paths are mapped here, on the caller's thread; only the changes run
  // on the others. A listed file's attributes came with its listing, so it
  // is not looked at again.
  for (size_t i = 0; i < changes.size(); ++i) {
    const AttributeChange& c = changes[i];
    if (c.listedBits == 0) {
      results[i] = SetAttributesOf(c.path, context, c.attributes);
      continue;
    }
    const DWORD listed = c.listedBits & ~kListedMark;
    const DWORD wanted = WithDosAttributes(listed, c.attributes);
    if (wanted == listed) continue;
    std::wstring api;
    if (DosError rc = MapPath(c.path, context, &api); rc != kDosOk) {
      results[i] = rc;
      continue;
    }
    const DWORD set = wanted & kSettable;
    sets.push_back(Change{i, std::move(api), set != 0 ? set : FILE_ATTRIBUTE_NORMAL});
  }
  // A scan marks thousands of files sent, each a metadata change of its own:
  // up to 4 threads, one for every 64 files.
  host::ForEachOnThreads(sets.size(), host::ThreadsFor(4, UsableCores()), 64, [&sets](size_t k) {
    if (!::SetFileAttributesW(sets[k].api.c_str(), sets[k].attributes)) sets[k].error = ::GetLastError();
  });
  for (const Change& c : sets) {
    if (c.error != ERROR_SUCCESS) results[c.file] = MissingToDos(c.api, c.error);
  }
  return results;
}

DosError MakeDir(const std::string& path, const PathContext& context) {
  std::wstring api;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  return ::CreateDirectoryW(api.c_str(), nullptr) ? kDosOk : MissingToDos(api, ::GetLastError());
}

DosError SyncDir(const std::string& path, const PathContext& context) {
  std::wstring api;
  DWORD attributes = 0;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  if (DosError rc = AttributesOf(api, &attributes); rc != kDosOk) return rc;
  // NTFS journals its names: a name is durable once the journal is, and the
  // renames that make files appear are written through. Where the host lets
  // a directory be flushed (a handle with write access), it is flushed; where
  // it does not, there is nothing more to do.
  HANDLE h = ::CreateFileW(api.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? kDosOk : Win32ErrorToDos(error);
  }
  DosError rc = kDosOk;
  if (!::FlushFileBuffers(h)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) {
      rc = Win32ErrorToDos(error, IoStep::kWrite);
    }
  }
  ::CloseHandle(h);
  return rc;
}

DosError SyncFile(const std::string& path, const PathContext& context) {
  std::wstring api;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  HANDLE h = ::CreateFileW(api.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return MissingToDos(api, ::GetLastError());
  DosError rc = ::FlushFileBuffers(h) ? kDosOk : LastErrorToDos(IoStep::kWrite);
  if (!::CloseHandle(h) && rc == kDosOk) rc = LastErrorToDos(IoStep::kWrite);
  return rc;
}

bool ReadWholeFile(const std::string& path, const PathContext& context, size_t most, std::string* bytes) {
  std::string host;
  std::wstring api;
  if (HostPathText(path, context, &host) != kDosOk || ApiPath(host, &api) != kDosOk) return false;
  HANDLE h = ::CreateFileW(api.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool whole = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size) && size.QuadPart >= 0 &&
               static_cast<uint64_t>(size.QuadPart) <= most;
  BY_HANDLE_FILE_INFORMATION info{};
  whole = whole && ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (whole) {
    const size_t expected = static_cast<size_t>(size.QuadPart);
    // Room for one byte more: a file that grew is left to the ordinary open.
    std::string buffer(expected + 1, '\0');
    size_t got = 0;
    for (;;) {
      DWORD r = 0;
      whole = ::ReadFile(h, buffer.data() + got, static_cast<DWORD>(expected + 1 - got), &r, nullptr) != 0;
      if (!whole || r == 0) break;
      got += r;
      if (got > expected) break;
    }
    whole = whole && got == expected;
    if (whole) {
      buffer.resize(expected);
      *bytes = std::move(buffer);
    }
  }
  ::CloseHandle(h);
  return whole;
}

}  // namespace vorlix::win32
