// The run sequence: start-up, the requested jobs and the end of the run.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "config/config.h"
#include "driver/gateway.h"
#include "nls/nls.h"

namespace vorlix {

// The one record that is process-wide outside the platform at its start
// value: the report floor's channels and switches, with no console form.
// Everything else a run works on is a member of its Gateway.
void ResetProcessState();

// Reads the command line in run.argc/argv into run.options; may redirect
// OutputChannel, and ends the run with exit code 200 after the help.
void ReadOptions(const NlsState& nls, RunState& run, const GatewayConfig& config);
// Language number of a country (1 for any country without one); 41 depends
// on the keyboard layout.
int LanguageNumber(uint16_t countryCode, const std::string& keyboardLayout);
// The directory part of the program's path, with its trailing separator;
// empty when the path has none.
std::string ProgramDirectoryOf(const std::string& programPath);
// The console banner; without helpMode also the line with the own address.
void ShowBanner(const GatewayConfig& config, bool helpMode);
// The whole run on `g` (fresh): start-up, the requested jobs, the end. Never
// returns; `g` must outlive the process's end (every stop ends it from inside).
[[noreturn]] void RunGateway(Gateway& g, int argc, char** argv);

}  // namespace vorlix
