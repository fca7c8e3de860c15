// The check job (C): the configuration read as a run reads it, every problem
// reported with its line, then a summary.
#pragma once

#include "driver/gateway.h"

namespace vorlix {

// After start-up: values that do not parse or do not fit, directories,
// boards, the alias and areas files and the translation tables, each problem
// on a "+++" line (console and log); then the summary line. A problem makes
// the run's exit code 99.
void ProvedCHECK(const Gateway& g);

}  // namespace vorlix
