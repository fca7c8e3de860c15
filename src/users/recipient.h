// Local recipient resolution for netmail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "users/user_directory.h"

namespace vorlix {

struct RecipientState {
  std::string resolvedUser;  // kResolvedUserMax
  uint32_t userId = 0;
};

// The new-mail directory of the local user behind toName (kNewMailDirectoryMax).
// A name that no alias and no bindery user has is the "SysOp's alias" user's
// mail (said on the console and in the log); "" without one, and for a
// directory longer than DOS paths allow (said with the path).
std::string DlouheJmeno2NewMailDir(const UserDirectory& users, RecipientState& state, const std::string& toName);
// Whether the bindery knows the user; its identifier then goes to state.userId.
bool KontrolaUzivatele(RecipientState& state, const std::string& userName, const std::string& serverName);
// Runs the new-mail query program with `arguments`, each passed as one plain
// argument, then the answer buffer and its size; `defaultText` when `program`
// is empty. A program that cannot be started is reported and gives "".
std::string AskQueryProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& defaultText);

}  // namespace vorlix
