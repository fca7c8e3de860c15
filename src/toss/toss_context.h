// The records a toss works on, handed down from the run that owns them.
#pragma once

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "nls/translate.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"
#include "users/recipient.h"
#include "users/user_directory.h"

namespace vorlix {

struct TossContext {
  RunState& run;
  const GatewayConfig& config;
  AreaTable& areas;
  UserDirectory users;
  RecipientState& recipient;
  TranslationState& translation;
  TossState& toss;
  FilingState& filing;
  DurableState& durable;
};

}  // namespace vorlix
