// The process-wide values of a run.
#include "base/run_state.h"

namespace vorlix {

RunState& Run() {
  static RunState state;
  return state;
}

void ResetRunState() { Run() = RunState{}; }

}  // namespace vorlix
