// The files of the host as a FileSystem: DOS paths mapped by a context,
// each queued sync done at once (Windows has no sync of a whole file
// system to wait for), whole files and listings for work ahead.
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_backend.h"

namespace vorlix::win32 {

// Binds one PathContext to the backend's free functions: a call hands its path on together with
// context_ and returns what the function reports. The only other state used here is failures_,
// which SyncLater fills and FinishSyncs empties. Nothing guards that list, so calls to these two
// must not overlap on different threads.
Win32FileSystem::Win32FileSystem(PathContext context) : context_(std::move(context)) {}

Win32FileSystem::~Win32FileSystem() = default;

DosError Win32FileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) {
  return OpenFile(path, mode, context_, file);
}

DosError Win32FileSystem::Find(const ListingRequest& search, std::vector<FoundFile>* found) {
  return FindMatchingFiles(search, context_, found);
}

DosError Win32FileSystem::GetAttributes(const std::string& path, uint8_t* attributes) {
  return GetAttributesOf(path, context_, attributes);
}

DosError Win32FileSystem::SetAttributes(const std::string& path, uint8_t attributes) {
  return SetAttributesOf(path, context_, attributes);
}

DosError Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  return RenameFile(from, to, context_);
}

DosError Win32FileSystem::Remove(const std::string& path) { return RemoveFile(path, context_); }

DosError Win32FileSystem::MakeDirectory(const std::string& path) { return MakeDir(path, context_); }

DosError Win32FileSystem::SyncDirectory(const std::string& path) { return SyncDir(path, context_); }

std::string Win32FileSystem::CanonicalPath(const std::string& path) { return CanonicalHostPath(path, context_); }

DosError Win32FileSystem::TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  return LockWholeFile(path, context_, lock);
}

std::vector<DosError> Win32FileSystem::SetAttributesOfAll(const std::vector<AttributeChange>& changes) {
  return SetAttributesOfEach(changes, context_);
}

// The sync has finished, or failed, before this returns, so the caller waits for the disk here. A
// success leaves no trace; a failure is kept with its ticket, by which the caller can tell which
// request it belongs to.
void Win32FileSystem::SyncLater(const std::string& path, uint64_t ticket) {
  const DosError rc = SyncFile(path, context_);
  if (rc != kDosOk) failures_.push_back(SyncFailure{ticket, rc});
}

// Has nothing to wait for. The swap leaves failures_ empty, so a failure is handed out once and a
// second call without new syncs returns an empty list.
std::vector<SyncFailure> Win32FileSystem::FinishSyncs() {
  std::vector<SyncFailure> failures;
  failures.swap(failures_);
  return failures;
}

// Gives back only success or failure, without a DosError; a caller that needs the reason has to go
// through Open.
bool Win32FileSystem::ReadWhole(const std::string& path, size_t most, std::string* bytes) {
  return ReadWholeFile(path, context_, most, bytes);
}

bool Win32FileSystem::ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) {
  return ListWholeDirectory(search, context_, mostEntries, found);
}

}  // namespace vorlix::win32
