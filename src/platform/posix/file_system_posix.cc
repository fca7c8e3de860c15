// The files of the host as a FileSystem: DOS paths mapped by a context, syncs
// in rounds (one per file system where it can be), whole files and listings
// for work ahead.
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/posix/posix_backend.h"
#include "platform/posix/sync_round_posix.h"

namespace vorlix::posix {

namespace {

// The bytes of staged files that may wait for a writer: a few hundred
// message files, enough to keep the writers busy, whatever the packet holds.
constexpr size_t kMostStagedBytes = size_t{1} << 20;

}  // namespace

struct PosixFileSystem::Syncs {
  SyncRound round;
  // The host paths of the files whose attributes the last SetAttributesOfAll
  // changed under their exact spelling: a scan syncs each file it marked,
  // and such a file need not be looked up again.
  std::unordered_set<std::string> changed;
  // Last: its writes end before the round they belong to goes.
  host::StagedWriter writer{WriteNewHostFile, StagedWriterThreads(), kMostStagedBytes};
};

PosixFileSystem::PosixFileSystem(PathContext context)
    : context_(std::move(context)), syncs_(std::make_unique<Syncs>()) {}

PosixFileSystem::~PosixFileSystem() = default;

DosError PosixFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) {
  if (mode != OpenMode::kCreate && mode != OpenMode::kCreateNew) return OpenFile(path, mode, context_, file);
  return OpenFile(path, mode, context_, file, &created_);
}

std::string PosixFileSystem::CreatedHost(const std::string& path) const {
  std::string host;
  if (created_.host.empty() || ExactHostPath(path, context_, &host) != kDosOk || host != created_.host) return {};
  return host;
}

DosError PosixFileSystem::Find(const ListingRequest& search, std::vector<FoundFile>* found) {
  return FindMatchingFiles(search, context_, found);
}

DosError PosixFileSystem::GetAttributes(const std::string& path, uint8_t* attributes) {
  return GetFileAttributes(path, context_, attributes);
}

// A file just written (the toss's message files) has the mode it was
// created with: it is not looked at again.
DosError PosixFileSystem::SetAttributes(const std::string& path, uint8_t attributes) {
  if (!CreatedHost(path).empty()) return SetCreatedFileAttributes(&created_, attributes);
  created_ = CreatedFile{};  // it may be the same file in another spelling
  return SetFileAttributes(path, context_, attributes);
}

DosError PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  created_ = CreatedFile{};
  return RenameFile(from, to, context_);
}

DosError PosixFileSystem::Remove(const std::string& path) {
  created_ = CreatedFile{};
  return RemoveFile(path, context_);
}

DosError PosixFileSystem::MakeDirectory(const std::string& path) { return MakeDir(path, context_); }

DosError PosixFileSystem::SyncDirectory(const std::string& path) { return SyncDir(path, context_); }

std::string PosixFileSystem::CanonicalPath(const std::string& path) { return CanonicalHostPath(path, context_); }

DosError PosixFileSystem::TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  return LockFile(path, context_, lock);
}

std::vector<DosError> PosixFileSystem::SetAttributesOfAll(const std::vector<AttributeChange>& changes) {
  created_ = CreatedFile{};
  std::vector<std::string> changed;
  std::vector<DosError> results = SetFileAttributesOfAll(changes, context_, &changed);
  syncs_->changed.clear();
  for (std::string& host : changed) syncs_->changed.insert(std::move(host));
  return results;
}

void PosixFileSystem::SyncLater(const std::string& path, uint64_t ticket) {
  std::string host = CreatedHost(path);
  if (!host.empty()) {
    syncs_->round.Queue(std::move(host), ticket);
    return;
  }
  if (!syncs_->changed.empty() && ExactHostPath(path, context_, &host) == kDosOk) {
    if (auto known = syncs_->changed.find(host); known != syncs_->changed.end()) {
      syncs_->changed.erase(known);
      syncs_->round.Queue(std::move(host), ticket);
      return;
    }
  }
  const DosError rc = MapExisting(path, context_, &host);
  if (rc == kDosOk) {
    syncs_->round.Queue(std::move(host), ticket);
  } else {
    syncs_->round.Fail(ticket, rc);
  }
}

std::vector<SyncFailure> PosixFileSystem::FinishSyncs() {
  syncs_->changed.clear();
  return syncs_->round.Finish();
}

std::vector<DosError> PosixFileSystem::SyncDirectories(const std::vector<std::string>& paths) {
  std::vector<std::string> hosts(paths.size());
  std::vector<DosError> mapped(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) mapped[i] = MapExisting(paths[i], context_, &hosts[i]);
  return syncs_->round.SyncDirectories(hosts, mapped);
}

// The path is mapped here, against the names cached on this thread; the
// writer threads only create, write and close.
DosError PosixFileSystem::StageNewFile(StagedFile file) {
  created_ = CreatedFile{};
  host::StagedWrite write;
  MappedPath mapped;
  host::StagedOutcome refused;
  refused.error = MapPath(file.path, context_, &mapped, true);
  if (refused.error == kDosOk && mapped.exists) refused.error = kDosFileExists;
  if (refused.error == kDosOk && !mapped.parentExists) refused.error = kDosPathNotFound;
  write.file = std::move(file);
  if (refused.error != kDosOk) {
    syncs_->writer.Fail(std::move(write), refused);
    return refused.error == kDosFileExists ? kDosOk : refused.error;
  }
  NoteEntryStaged(mapped.host);
  std::string dir, name;
  SplitParent(mapped.host, &dir, &name);
  write.syncAlone = !syncs_->round.QueueWhole(dir, write.file.ticket);
  write.host = std::move(mapped.host);
  return syncs_->writer.Stage(std::move(write));
}

std::vector<StageFailure> PosixFileSystem::JoinStaged() {
  std::vector<host::StagedResult> results = syncs_->writer.Join();
  NoteStagedDone();
  std::vector<StageFailure> failures;
  for (host::StagedResult& r : results) {
    const host::StagedOutcome& o = r.outcome;
    if (o.error != kDosOk && o.error != kDosFileExists && !r.write.host.empty()) NoteEntryRemoved(r.write.host);
    if (o.error == kDosOk && o.syncError != kDosOk) syncs_->round.Fail(r.write.file.ticket, o.syncError);
    if (o.error == kDosOk && o.attributesError == kDosOk) continue;
    StageFailure f;
    f.ticket = r.write.file.ticket;
    f.path = std::move(r.write.file.path);
    f.error = o.error;
    f.created = o.created;
    f.attributesError = o.attributesError;
    f.bytes = std::move(r.write.file.bytes);
    failures.push_back(std::move(f));
  }
  return failures;
}

// The spelling as given, which Open tries first; a file that exists only in
// another spelling is not read ahead and opens as always.
bool PosixFileSystem::ReadWhole(const std::string& path, size_t most, std::string* bytes) {
  std::string host;
  return ExactHostPath(path, context_, &host) == kDosOk && ReadWholeFile(host, most, bytes);
}

// As FindMatchingFiles searches first: the directory spelt as given.
bool PosixFileSystem::ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) {
  std::string dir, namePattern, host;
  if (!SplitSearchPattern(search.pattern, &dir, &namePattern)) return false;
  if (ExactHostPath(dir, context_, &host) != kDosOk) return false;
  const uint8_t mask = search.directoriesOnly ? search.attributeMask | kAttrDirectory : search.attributeMask;
  return ListHostDirectory(host, namePattern, mask, search.directoriesOnly, mostEntries, found);
}

}  // namespace vorlix::posix
