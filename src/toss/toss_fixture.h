// The records of a toss for a test: fresh with each fixture.
#pragma once

#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"
#include "toss/toss_context.h"

namespace vorlix::testing {

struct TossRecords {
  TossState toss;
  FilingState filing;
  DurableState durable;
  TossContext context{vorlix::Run(), Config(), toss, filing, durable};
};

}  // namespace vorlix::testing
