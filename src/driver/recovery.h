// What a killed run left: its commit records are finished first, then the
// temporary files without a record are removed from every board and the
// outbound directory. Runs with the installation's lock held, so nothing of
// another run can be taken for a leftover.
#pragma once

namespace vorlix {

struct TossContext;
struct ScanContext;

struct Recovery {
  bool tossBlocked = false;  // a toss record could not be finished: no TOSS in this run
  bool scanBlocked = false;  // a scan record could not be finished: no SCAN in this run
};

// Keeps the records in the program directory from now on, finishes what
// they hold and removes leftovers.
Recovery FinishInterruptedRuns(TossContext& toss, ScanContext& scan);

}  // namespace vorlix
