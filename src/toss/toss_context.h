// The records a toss works on, handed down from the run that owns them.
#pragma once

#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"

namespace vorlix {

struct TossContext {
  RunState& run;
  const GatewayConfig& config;
  TossState& toss;
  FilingState& filing;
  DurableState& durable;
};

}  // namespace vorlix
