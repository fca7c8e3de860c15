// The views of the run context that the jobs take.
#include "driver/gateway.h"

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "nls/translate.h"

namespace vorlix {

TossContext TossContextOf(Gateway& g) { return TossContext{Run(), Config(), g.toss, g.filing, g.durable}; }

ScanContext ScanContextOf(Gateway& g) {
  return ScanContext{Run(), Config(), Areas(), Translation(), g.durable, g.outbound};
}

}  // namespace vorlix
