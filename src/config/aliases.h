// The alias list: personal names against local user names.
#pragma once

#include <string>
#include <vector>

namespace vorlix {

struct AliasEntry {
  std::string fullName;  // kAliasFullNameMax, as written
  std::string userName;  // kAliasUserNameMax, upper-cased, spaces removed
};
std::vector<AliasEntry>& Aliases();
void ResetAliases();

// Reads the "Alias file". Ends the run (open error line, StopRun) when the
// file is named but cannot be opened.
void ReadAliases();

}  // namespace vorlix
