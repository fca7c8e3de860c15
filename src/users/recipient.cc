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

RecipientState& State() {
  static RecipientState state;
  return state;
}

// The first bindery user of the configured group whose full name holds `name`.
std::string FindByFullName(const std::string& name) {
  const std::string& group = Config().fullNameGroup;
  uint32_t lastId = kScanFromStart;
  std::string user;
  while (ScanObject(kObjectTypeUser, "*", lastId, nullptr, &user) == 0) {
    if (group != "ALL" && !UserInGroup(user, group)) continue;
    std::string full = RemoveSpaces(UpperText(CapitalizeName(UserFullName(user))));
    if (!name.empty() && full.find(name) != std::string::npos) return user;
  }
  return "";
}

}  // namespace

RecipientState& Recipient() { return State(); }
void ResetRecipient() { State() = RecipientState(); }

bool KontrolaUzivatele(const std::string& userName, const std::string& serverName) {
  Trace("KontrolaUzivatele " + userName + " " + serverName);
  uint32_t id = kScanFromStart;
  if (ScanObject(kObjectTypeUser, userName, id) != 0) return false;
  State().userId = id;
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

std::string DlouheJmeno2NewMailDir(const std::string& toName) {
  Trace("DlouheJmeno2NewMailDir " + toName);
  RecipientState& state = State();
  state.resolvedUser.clear();
  const std::string name = UpperText(RemoveSpaces(toName));
  for (const AliasEntry& alias : Aliases()) {
    // Full names are compared in capitals, whatever case the alias file uses.
    if (UpperText(RemoveSpaces(alias.fullName)) == name) {
      Assign(state.resolvedUser, alias.userName, kResolvedUserMax);
      break;
    }
  }
  const std::string& server = Run().fileServerName;
  if (!KontrolaUzivatele(state.resolvedUser, server) && Run().netWarePresent &&
      Config().fullNameGroupSet) {
    std::string found = FindByFullName(name);
    if (!found.empty()) Assign(state.resolvedUser, found, kResolvedUserMax);
  }
  // A name nobody knows would give the bare mail root on a machine without
  // a bindery, where nobody reads: it is the sysop's mail, or the packet waits.
  if (state.resolvedUser.empty() || !KontrolaUzivatele(state.resolvedUser, server)) {
    const std::string& sysOp = Config().sysOpAlias;
    if (sysOp.empty()) return "";
    if (!KontrolaUzivatele(sysOp, server)) {
      ShowError("+++ SysOp's alias " + sysOp + " is no user of " + server);
      return "";
    }
    Assign(state.resolvedUser, sysOp, kResolvedUserMax);
    const std::string line = "Netmail to " + toName + ", who is no local user, goes to " + sysOp;
    WriteOutputLine(line);
    if (LogOpen()) WriteLogLine(line);
  }
  std::string templateText = AskQueryProgram(PmEnv().newMailQueryProgram, {"-n", state.resolvedUser},
                                             PmEnv().staticNewMailPath);
  std::string directory = Cut(ExpandNewMailPath(templateText, Recipient().resolvedUser, Recipient().userId), kNewMailDirectoryMax);
  if (DiagnosticsOn()) {
    Diag("# To=" + name + "; " + state.resolvedUser + " => " + directory);
    FlushOutput();
  }
  return directory;
}

}  // namespace vorlix
