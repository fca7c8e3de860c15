// The run sequence: start-up, the requested jobs and the end of the run.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_state.h"

namespace vorlix {

// Every process-wide record of the gateway at its start value: what a run
// begins with, and what a test builds fresh.
void ResetProcessState();

// Reads the command line in Run().argc/argv into Run().options; may redirect
// OutputChannel, and ends the run with exit code 200 after the help.
void ReadOptions();
// Language number of a country (1 for any country without one); 41 depends
// on the keyboard layout.
int LanguageNumber(uint16_t countryCode, const std::string& keyboardLayout);
// The directory part of the program's path, with its trailing separator;
// empty when the path has none.
std::string ProgramDirectoryOf(const std::string& programPath);
// The console banner; without helpMode also the line with the own address.
void ShowBanner(bool helpMode);
// The whole run: start-up, the requested jobs, the end. Never returns.
[[noreturn]] void RunGateway(int argc, char** argv);

}  // namespace vorlix
