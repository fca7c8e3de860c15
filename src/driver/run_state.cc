// The process-wide values of a run.
#include "driver/run_state.h"

#include "driver/output.h"

namespace vorlix {

RunState& Run() {
  static RunState state;
  return state;
}

void ResetRunState() {
  Run() = RunState{};
  ResetOutput();
}

}  // namespace vorlix
