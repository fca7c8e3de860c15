// Commit records finished and leftovers removed at the start of a run.
#include "driver/recovery.h"

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "scan/message_serial.h"
#include "scan/scan_commit.h"
#include "toss/packet_commit.h"

namespace vorlix {

Recovery FinishInterruptedRuns() {
  Durable().recordDirectory = Run().programDirectory;
  Recovery recovery;
  recovery.tossBlocked = !RollForwardToss();
  recovery.scanBlocked = !RollForwardScan();
  // Temporary files that a record still names must stay for its next try.
  if (recovery.tossBlocked || recovery.scanBlocked) return recovery;
  for (const auto& entry : Areas().list) {
    if (!entry->directory.empty()) RemoveLeftoverFiles(entry->directory);
  }
  if (!Config().outboundDirectory.empty()) RemoveLeftoverFiles(WorkingDirectory(Config().outboundDirectory));
  RemoveLeftoverSerialLock();
  return recovery;
}

}  // namespace vorlix
