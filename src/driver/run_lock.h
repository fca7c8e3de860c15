// One run at a time per installation: a lock file in the program directory,
// held for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vorlix {

// The lock file, in the program directory.
inline constexpr const char* kRunLockFileName = "vorlix.lck";
// How often a waiting run looks again.
inline constexpr uint32_t kRunLockPollMs = 100;

// The lock of a run; the kernel lets it go when the process ends.
struct RunLock {
  std::string path;
  std::unique_ptr<FileLock> held;
};

// Takes the installation's lock, waiting up to waitSeconds for another run
// to end (said on the console once the wait begins). False after a "+++"
// line on the console and in the log that says why the run does nothing.
bool TakeRunLock(const std::string& programDirectory, uint32_t waitSeconds, RunLock* lock);

}  // namespace vorlix
