// A file system that hands every call on to another (LevelDB's EnvWrapper):
// a wrapper overrides what it does differently, a test the one call it makes
// fail.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace vorlix {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem* target) : target_(target) {}
  FileSystem* target() const { return target_; }

  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override {
    return target_->Open(path, mode, file);
  }
  DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) override {
    return target_->Find(search, found);
  }
  DosError GetAttributes(const std::string& path, uint8_t* attributes) override {
    return target_->GetAttributes(path, attributes);
  }
  DosError SetAttributes(const std::string& path, uint8_t attributes) override {
    return target_->SetAttributes(path, attributes);
  }
  DosError Rename(const std::string& from, const std::string& to) override { return target_->Rename(from, to); }
  DosError Remove(const std::string& path) override { return target_->Remove(path); }
  DosError MakeDirectory(const std::string& path) override { return target_->MakeDirectory(path); }
  DosError SyncDirectory(const std::string& path) override { return target_->SyncDirectory(path); }
  std::string CanonicalPath(const std::string& path) override { return target_->CanonicalPath(path); }
  DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return target_->TryLockFile(path, lock);
  }
  std::vector<DosError> SetAttributesOfAll(const std::vector<AttributeChange>& changes) override {
    return target_->SetAttributesOfAll(changes);
  }
  void SyncLater(const std::string& path, uint64_t ticket) override { target_->SyncLater(path, ticket); }
  std::vector<SyncFailure> FinishSyncs() override { return target_->FinishSyncs(); }
  std::vector<DosError> SyncDirectories(const std::vector<std::string>& paths) override {
    return target_->SyncDirectories(paths);
  }
  DosError StageNewFile(StagedFile file) override { return target_->StageNewFile(std::move(file)); }
  std::vector<StageFailure> JoinStaged() override { return target_->JoinStaged(); }
  void ReadAhead(std::vector<std::string> paths, AheadList list = AheadList::kReplace) override {
    target_->ReadAhead(std::move(paths), list);
  }
  void ListAhead(std::vector<ListingRequest> searches, AheadList list = AheadList::kReplace) override {
    target_->ListAhead(std::move(searches), list);
  }
  bool ReadWhole(const std::string& path, size_t most, std::string* bytes) override {
    return target_->ReadWhole(path, most, bytes);
  }
  bool ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) override {
    return target_->ListWhole(search, mostEntries, found);
  }

 protected:
  void SetTarget(FileSystem* target) { target_ = target; }

 private:
  FileSystem* target_;
};

}  // namespace vorlix
