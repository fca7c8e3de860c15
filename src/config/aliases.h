// The alias list: personal names against local user names.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "nls/nls.h"

namespace vorlix {

struct AliasEntry {
  std::string fullName;  // kAliasFullNameMax, as written
  std::string userName;  // kAliasUserNameMax, upper-cased, spaces removed
};
using AliasList = std::vector<AliasEntry>;

// Appends the entries of the configuration's "Alias file" to `aliases`. Ends
// the run (open error line, StopRun) when the file is named but cannot be
// opened.
void ReadAliases(const NlsState& nls, const GatewayConfig& config, AliasList& aliases);

}  // namespace vorlix
