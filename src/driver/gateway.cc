// The views of the run context that the floors below take.
#include "driver/gateway.h"

#include "nls/translate.h"

namespace vorlix {

UserDirectory UsersOf(const Gateway& g) { return UserDirectory{g.run, g.config, g.pmEnv, g.aliases, g.nls}; }

AreaContext AreaContextOf(Gateway& g) { return AreaContext{g.run, g.config, g.areas, g.nls}; }

TossContext TossContextOf(Gateway& g) {
  return TossContext{g.run, g.config, g.areas, UsersOf(g), g.recipient, g.translation, g.toss, g.filing, g.durable};
}

ScanContext ScanContextOf(Gateway& g) {
  return ScanContext{g.run, g.config, g.areas, UsersOf(g), g.translation, g.serials, g.durable, g.outbound};
}

}  // namespace vorlix
