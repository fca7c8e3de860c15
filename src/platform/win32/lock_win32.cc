// The run lock of the Win32 backend: LockFileEx over the whole file. Windows
// lets it go when the handle is closed or the process ends, however it ends,
// and it holds on network shares.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

namespace {

class HandleLock : public FileLock {
 public:
  explicit HandleLock(HANDLE h) : h_(h) {}
  ~HandleLock() override { ::CloseHandle(h_); }  // the lock goes with the handle

 private:
  HANDLE h_;
};

}  // namespace

DosError LockWholeFile(const std::string& path, const PathContext& context, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  std::wstring api;
  if (DosError rc = MapPath(path, context, &api); rc != kDosOk) return rc;
  // Not CREATE_NEW: two runs that start together open the same file.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileW(api.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // A read-only lock file still locks: LockFileEx needs only read access.
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    h = ::CreateFileW(api.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return MissingToDos(api, ::GetLastError());
  OVERLAPPED from{};  // offset 0, to the end of what a file can hold
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? kDosLockViolation : Win32ErrorToDos(error);
  }
  *lock = std::make_unique<HandleLock>(h);
  return kDosOk;
}

}  // namespace vorlix::win32
