// The test double of the file system: every file in memory, reached by DOS
// paths mapped as on the host (drives from the environment, both separators,
// names found whatever their case), with a logical clock that a test ticks
// and a record of what was touched (ninja's VirtualFileSystem).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace vorlix::testing {

class MemoryFileSystem : public FileSystem {
 public:
  // `context`: the environment of the drives and the directory that relative
  // paths are taken from.
  explicit MemoryFileSystem(host::PathContext context);
  ~MemoryFileSystem() override;

  // --- what a test does directly, by host paths ("/root/in/x.pkt")
  // Creates the file and the directories above it.
  void WriteFile(const std::string& hostPath, const std::string& bytes);
  std::string ReadFile(const std::string& hostPath) const;
  bool Exists(const std::string& hostPath) const;
  void MakeDirectories(const std::string& hostPath);
  // The names in a directory, sorted.
  std::vector<std::string> List(const std::string& hostPath) const;
  // The time the next change of a file gives it; Tick moves it on a second.
  void Tick();
  uint32_t now() const;

  // What was touched, by host path.
  std::set<std::string> filesCreated;
  std::set<std::string> filesRemoved;
  std::set<std::string> filesRead;

  // --- FileSystem
  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override;
  DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) override;
  DosError GetAttributes(const std::string& path, uint8_t* attributes) override;
  DosError SetAttributes(const std::string& path, uint8_t attributes) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError Remove(const std::string& path) override;
  DosError MakeDirectory(const std::string& path) override;
  DosError SyncDirectory(const std::string& path) override;
  std::string CanonicalPath(const std::string& path) override;
  // Never refused: one process cannot conflict with itself, as with POSIX record locks.
  DosError TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  bool ReadWhole(const std::string& path, size_t most, std::string* bytes) override;
  bool ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) override;

  struct Node;

 private:
  struct Resolved;
  DosError Resolve(const std::string& path, bool exactOnly, Resolved* out) const;
  Node* NodeAt(const std::string& hostPath, bool create, bool directory);
  const Node* NodeAt(const std::string& hostPath) const;
  DosError FindLocked(const ListingRequest& search, bool exactOnly, std::vector<FoundFile>* found) const;

  host::PathContext context_;
  std::shared_ptr<Node> root_;
  uint32_t clock_;
  // Files opened here read and write under it; work ahead comes from other threads.
  mutable std::shared_ptr<std::mutex> mutex_;
};

}  // namespace vorlix::testing
