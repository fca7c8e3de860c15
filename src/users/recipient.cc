#include "users/recipient.h"

#include "base/hex_text.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "netware/netware.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "report/output.h"
#include "users/personal_name.h"

namespace vorlix {

namespace {

constexpr uint16_t kObjectTypeUser = 1;
constexpr uint32_t kScanFromStart = 0xFFFFFFFF;

// The first bindery user of the configured group whose full name holds `name`.
std::string FindByFullName(const NlsState& nls, const GatewayConfig& config, const std::string& name) {
  const std::string& group = config.fullNameGroup;
  uint32_t lastId = kScanFromStart;
  std::string user;
  while (ScanObject(kObjectTypeUser, "*", lastId, nullptr, &user) == 0) {
    if (group != "ALL" && !UserInGroup(user, group)) continue;
    std::string full = RemoveSpaces(UpperText(nls, CapitalizeName(nls, UserFullName(user))));
    if (!name.empty() && full.find(name) != std::string::npos) return user;
  }
  return "";
}

}  // namespace

bool KontrolaUzivatele(RecipientState& state, const std::string& userName, const std::string& serverName) {
  if (TraceOn()) Trace("KontrolaUzivatele " + userName + " " + serverName);
  uint32_t id = kScanFromStart;
  if (ScanObject(kObjectTypeUser, userName, id) != 0) return false;
  state.userId = id;
  Diag("# UserID=" + HexLongShort(id));
  return true;
}

std::string AskQueryProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& defaultText) {
  std::string path = RemoveSpaces(Cut(program, kQueryProgramMax));
  if (Cut(program, kQueryProgramMax).empty()) return defaultText;
  std::vector<std::string> args = arguments;
  args.push_back(kAnswerBufferArgument);
  args.push_back(NumberText(kAnswerBufferSize));
  std::string answer;
  int error = Os().host().RunProgram(path, args, &answer);
  if (error > 0) {
    ShowInternalError("DOSERROR=" + NumberText(error) + ": " + path);
    answer.clear();
  }
  if (size_t nul = answer.find('\0'); nul != std::string::npos) answer.resize(nul);
  answer = Cut(answer, kAnswerBufferSize);
  Diag("# " + path + "->" + answer);
  return answer;
}

std::string DlouheJmeno2NewMailDir(const UserDirectory& users, RecipientState& state, const std::string& toName) {
  Trace("DlouheJmeno2NewMailDir ", toName);
  state.resolvedUser.clear();
  const std::string name = UpperText(users.nls, RemoveSpaces(toName));
  for (const AliasEntry& alias : users.aliases) {
    // Full names are compared in capitals, whatever case the alias file uses.
    if (UpperText(users.nls, RemoveSpaces(alias.fullName)) == name) {
      Assign(state.resolvedUser, alias.userName, kResolvedUserMax);
      break;
    }
  }
  const std::string& server = users.run.fileServerName;
  if (!KontrolaUzivatele(state, state.resolvedUser, server) && users.run.netWarePresent &&
      users.config.fullNameGroupSet) {
    std::string found = FindByFullName(users.nls, users.config, name);
    if (!found.empty()) Assign(state.resolvedUser, found, kResolvedUserMax);
  }
  // A name nobody knows would give the bare mail root on a machine without
  // a bindery, where nobody reads: it is the sysop's mail, or the packet waits.
  if (state.resolvedUser.empty() || !KontrolaUzivatele(state, state.resolvedUser, server)) {
    const std::string& sysOp = users.config.sysOpAlias;
    if (sysOp.empty()) return "";
    if (!KontrolaUzivatele(state, sysOp, server)) {
      ShowError("+++ SysOp's alias " + sysOp + " is no user of " + server);
      return "";
    }
    Assign(state.resolvedUser, sysOp, kResolvedUserMax);
    const std::string line = "Netmail to " + toName + ", who is no local user, goes to " + sysOp;
    WriteOutputLine(line);
    if (LogOpen()) WriteLogLine(line);
  }
  std::string templateText = AskQueryProgram(users.pmEnv.newMailQueryProgram, {"-n", state.resolvedUser},
                                             users.pmEnv.staticNewMailPath);
  std::string directory = ExpandNewMailPath(users.nls, users.run, templateText, state.resolvedUser, state.userId);
  if (directory.size() > kNewMailDirectoryMax) {
    // Cut, it could name another user's directory.
    ShowError("+++ New-mail directory path too long (over " + NumberText(kNewMailDirectoryMax) + " bytes): " +
              directory);
    directory.clear();
  }
  if (DiagnosticsOn()) {
    Diag("# To=" + name + "; " + state.resolvedUser + " => " + directory);
    FlushOutput();
  }
  return directory;
}

}  // namespace vorlix
