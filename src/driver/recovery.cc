// Commit records finished and leftovers removed at the start of a run.
#include "driver/recovery.h"

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "scan/message_serial.h"
#include "scan/scan_commit.h"
#include "scan/scan.h"
#include "toss/packet_commit.h"
#include "toss/toss_context.h"

namespace vorlix {

Recovery FinishInterruptedRuns(TossContext& toss, ScanContext& scan) {
  // The toss and the scan share the run's one DurableState.
  toss.durable.recordDirectory = toss.run.programDirectory;
  Recovery recovery;
  recovery.tossBlocked = !RollForwardToss(toss);
  recovery.scanBlocked = !RollForwardScan(scan);
  // Temporary files that a record still names must stay for its next try.
  if (recovery.tossBlocked || recovery.scanBlocked) return recovery;
  // A scan lists every board of an echo area anyway and removes what it
  // finds there itself; not after a toss of the same run, whose temporary
  // files a commit record may still name.
  const Options& options = scan.run.options;
  const bool scanLists = options.scan && !options.toss && !scan.run.noticeboardsMissing;
  scan.durable.scanRemovesBoardLeftovers = scanLists;
  for (const auto& entry : scan.areas.list) {
    if (entry->directory.empty() || (scanLists && !entry->tag.empty())) continue;
    RemoveLeftoverFiles(toss.durable, entry->directory);
  }
  if (!toss.config.outboundDirectory.empty()) {
    RemoveLeftoverFiles(toss.durable, WorkingDirectory(toss.config.outboundDirectory));
  }
  RemoveLeftoverSerialLock(scan.serials, scan.run.programDirectory);
  return recovery;
}

}  // namespace vorlix
