// The sync round: the files of a round reach the disk by one syncfs per file
// system that holds them, where syncfs is known to flush every file of it and
// to report a write error; elsewhere each file is synced on its own, on the
// background threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/posix/sync_round_posix.h"

namespace vorlix::posix {

namespace {

// The statfs f_type of the local file systems whose syncfs writes back every
// dirty file and its metadata. Network file systems (NFS, CIFS/SMB), FUSE and
// overlay are left out: what their syncfs promises depends on the server, the
// daemon or the layer below.
constexpr int64_t kWholeSyncTypes[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0xF2F52010,  // f2fs
    0x01021994,  // tmpfs: nothing outlives the machine anyway
};

// syncfs reports a write error that happened since the file system was
// opened only from Linux 5.8 on; before, it returned 0 whatever was lost.
bool KernelReportsSyncfsErrors() {
#if defined(__linux__)
  struct utsname name;
  if (::uname(&name) != 0) return false;
  int major = 0;
  int minor = 0;
  if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 8);
#else
  return false;
#endif
}

std::string HostDirectoryOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : host.substr(0, slash);
}

}  // namespace

bool WholeSyncType(int64_t fileSystemType) {
  return std::find(std::begin(kWholeSyncTypes), std::end(kWholeSyncTypes), fileSystemType) !=
         std::end(kWholeSyncTypes);
}

SyncRound::SyncRound() : syncfsReports_(KernelReportsSyncfsErrors()) {}

SyncRound::~SyncRound() {
  for (const WholeSystem& system : systems_) ::close(system.fd);
}

int SyncRound::SystemOf(const std::string& hostDirectory) {
  auto known = directories_.find(hostDirectory);
  if (known != directories_.end()) return known->second;
  int index = -1;
#if defined(__linux__)
  // The device of a board comes with its cached names, looked at by the
  // lookup that created the file; a file system is asked for its type once:
  // every directory on one device lies on that file system.
  dev_t device = 0;
  struct stat st;
  bool looked = syncfsReports_ && CachedDirectoryDevice(hostDirectory, &device);
  if (syncfsReports_ && !looked && ::stat(hostDirectory.c_str(), &st) == 0) {
    device = st.st_dev;
    looked = true;
  }
  if (looked) {
    auto seen = devices_.find(device);
    if (seen != devices_.end()) {
      index = seen->second;
    } else {
      struct statfs fs;
      if (::statfs(hostDirectory.c_str(), &fs) == 0 && WholeSyncType(static_cast<int64_t>(fs.f_type))) {
        // Kept open for the run: syncfs reports the write errors since its
        // file was opened, and this one is opened before the first round ends.
        const int fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
          systems_.push_back(WholeSystem{device, fd, {}});
          index = static_cast<int>(systems_.size() - 1);
        }
      }
      devices_.emplace(device, index);
    }
  }
#endif
  directories_.emplace(hostDirectory, index);
  return index;
}

void TicketRuns::Add(uint64_t ticket) {
  if (!runs_.empty() && runs_.back().first + runs_.back().count == ticket) {
    ++runs_.back().count;
    return;
  }
  runs_.push_back(Run{ticket, 1});
}

void SyncRound::Queue(std::string host, uint64_t ticket) {
  const int system = SystemOf(HostDirectoryOf(host));
  if (system < 0) {
    fallback_.Queue(std::move(host), ticket);
    return;
  }
  systems_[static_cast<size_t>(system)].tickets.Add(ticket);
}

void SyncRound::Fail(uint64_t ticket, DosError error) { fallback_.Fail(ticket, error); }

bool SyncRound::QueueWhole(const std::string& hostDirectory, uint64_t ticket) {
  const int system = SystemOf(hostDirectory);
  if (system < 0) return false;
  systems_[static_cast<size_t>(system)].tickets.Add(ticket);
  return true;
}

DosError SyncRound::SyncSystem(size_t index) {
#if defined(__linux__)
  if (::syncfs(systems_[index].fd) == 0) return kDosOk;
  return ErrnoToDos(errno, IoStep::kWrite);
#else
  (void)index;
  return kDosWriteFault;
#endif
}

std::vector<SyncFailure> SyncRound::Finish() {
  std::vector<SyncFailure> failures = fallback_.Finish();
  for (size_t i = 0; i < systems_.size(); ++i) {
    WholeSystem& system = systems_[i];
    if (system.tickets.Empty()) continue;
    const DosError rc = SyncSystem(i);
    // Which file was hit is not told: every file of the round there failed.
    if (rc != kDosOk) {
      system.tickets.ForEach([&](uint64_t ticket) { failures.push_back(SyncFailure{ticket, rc}); });
    }
    system.tickets.Clear();
  }
  std::stable_sort(failures.begin(), failures.end(),
                   [](const SyncFailure& a, const SyncFailure& b) { return a.ticket < b.ticket; });
  // A file written again under another name joined the round twice.
  failures.erase(std::unique(failures.begin(), failures.end(),
                             [](const SyncFailure& a, const SyncFailure& b) { return a.ticket == b.ticket; }),
                 failures.end());
  return failures;
}

std::vector<DosError> SyncRound::SyncDirectories(const std::vector<std::string>& hostDirectories,
                                                 const std::vector<DosError>& mapped) {
  std::vector<DosError> results = mapped;
  std::vector<std::vector<size_t>> bySystem(systems_.size());
  for (size_t i = 0; i < hostDirectories.size(); ++i) {
    if (results[i] != kDosOk) continue;
    const int system = SystemOf(hostDirectories[i]);
    if (system < 0) {
      results[i] = SyncHostDirectory(hostDirectories[i]);
      continue;
    }
    if (static_cast<size_t>(system) >= bySystem.size()) bySystem.resize(systems_.size());
    bySystem[static_cast<size_t>(system)].push_back(i);
  }
  for (size_t s = 0; s < bySystem.size(); ++s) {
    if (bySystem[s].empty()) continue;
    const DosError rc = SyncSystem(s);
    for (size_t i : bySystem[s]) results[i] = rc;
  }
  return results;
}

}  // namespace vorlix::posix
