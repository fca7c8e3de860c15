// The sync round of the platform double: per file system one whole sync or a
// sync of each file, and a log of syncs and names in their order.
#include <algorithm>

#include "platform/platform_fake.h"

namespace vorlix::testing {

int FakePlatform::WholeSyncSystemOf(const std::string& path) {
  const std::string host = target()->CanonicalPath(path);
  int best = -1;
  size_t bestLength = 0;
  for (size_t i = 0; i < wholeSyncSystems.size(); ++i) {
    const std::string prefix = root_ + wholeSyncSystems[i];
    if (host.compare(0, prefix.size(), prefix) == 0 && (best < 0 || prefix.size() > bestLength)) {
      best = static_cast<int>(i);
      bestLength = prefix.size();
    }
  }
  return best;
}

void FakePlatform::SyncLater(const std::string& path, uint64_t ticket) {
  const int system = WholeSyncSystemOf(path);
  if (system < 0) {
    syncLog.push_back("file " + target()->CanonicalPath(path));
    FileSystem::SyncLater(path, ticket);  // through Open, so that syncError holds
    return;
  }
  roundTickets_.resize(wholeSyncSystems.size());
  roundTickets_[static_cast<size_t>(system)].push_back(ticket);
}

std::vector<SyncFailure> FakePlatform::FinishSyncs() {
  std::vector<SyncFailure> failures = FileSystem::FinishSyncs();
  for (size_t i = 0; i < roundTickets_.size(); ++i) {
    std::vector<uint64_t>& tickets = roundTickets_[i];
    if (tickets.empty()) continue;
    syncLog.push_back("system " + wholeSyncSystems[i]);
    if (syncError != kDosOk) {
      for (uint64_t ticket : tickets) failures.push_back(SyncFailure{ticket, syncError});
    }
    tickets.clear();
  }
  std::stable_sort(failures.begin(), failures.end(),
                   [](const SyncFailure& a, const SyncFailure& b) { return a.ticket < b.ticket; });
  return failures;
}

DosError FakePlatform::SyncDirectory(const std::string& path) {
  syncLog.push_back("directory " + target()->CanonicalPath(path));
  return target()->SyncDirectory(path);
}

std::vector<DosError> FakePlatform::SyncDirectories(const std::vector<std::string>& paths) {
  std::vector<DosError> results(paths.size(), kDosOk);
  std::vector<bool> synced(wholeSyncSystems.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const int system = WholeSyncSystemOf(paths[i]);
    if (system < 0) {
      results[i] = SyncDirectory(paths[i]);
      continue;
    }
    results[i] = target()->SyncDirectory(paths[i]);
    if (!synced[static_cast<size_t>(system)]) {
      synced[static_cast<size_t>(system)] = true;
      syncLog.push_back("system " + wholeSyncSystems[static_cast<size_t>(system)]);
    }
  }
  return results;
}

DosError FakePlatform::Rename(const std::string& from, const std::string& to) {
  const DosError rc = target()->Rename(from, to);
  if (rc == kDosOk) syncLog.push_back("name " + target()->CanonicalPath(to));
  return rc;
}

}  // namespace vorlix::testing
