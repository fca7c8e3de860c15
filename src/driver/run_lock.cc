#include "driver/run_lock.h"

#include "base/text_utils.h"
#include "report/output.h"

namespace vorlix {

bool TakeRunLock(const std::string& programDirectory, uint32_t waitSeconds, RunLock* lock) {
  lock->path = programDirectory + kRunLockFileName;
  const uint64_t waitMs = static_cast<uint64_t>(waitSeconds) * 1000;
  uint64_t waited = 0;
  for (;;) {
    int rc = Os().files().TryLockFile(lock->path, &lock->held);
    if (rc == kDosOk) return true;
    if (rc != kDosLockViolation) {
      ReportError("+++ Run lock " + lock->path + " cannot be had (error " + NumberText(rc) +
                  "): nothing done");
      return false;
    }
    if (waited >= waitMs) break;
    if (waited == 0) {
      WriteOutputLine("Waiting up to " + NumberText(waitSeconds) + " s for another run of the gateway to end (" +
                      lock->path + ")");
      FlushOutput();
    }
    Os().host().Sleep(kRunLockPollMs);
    waited += kRunLockPollMs;
  }
  ReportError("+++ Another run of the gateway holds " + lock->path + " after " + NumberText(waitSeconds) +
              " s: nothing done");
  return false;
}

}  // namespace vorlix
