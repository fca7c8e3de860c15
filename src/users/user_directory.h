// What the look-ups of local users read, handed down from the run.
#pragma once

#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "nls/nls.h"

namespace vorlix {

// The run (NetWare present, its file server), the configuration, Pegasus
// Mail's settings and the alias list.
struct UserDirectory {
  const RunState& run;
  const GatewayConfig& config;
  const PmEnvironment& pmEnv;
  const AliasList& aliases;
  const NlsState& nls;
};

}  // namespace vorlix
