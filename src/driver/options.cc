// The command line: one option per parameter, chosen by its first letter.
#include <string>

#include "base/limits.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "driver/run.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {
namespace {

std::string Parameter(const RunState& run, int i) {
  if (i < 0 || i >= run.argc || run.argv[i] == nullptr) return "";
  return Cut(run.argv[i], kTextMax);
}

[[noreturn]] void ShowHelp(const GatewayConfig& config) {
  ShowBanner(config, true);
  for (int n = 1; n <= 21; ++n) ShowLine(MessageText(n));
  ExitRun(kExitHelp);
}

// The GNU-style long options that every program on the host knows. They are
// whole words: "--HELP" does not start the help because its letter is H, but
// because the user asked for it by its name.
[[noreturn]] void ShowVersion() {
  ShowLine(std::string("vorlix ") + kVersionText);
  ExitRun(kExitDone);
}

void MarkIllegal(Options& options, int position) {
  if (position <= static_cast<int>(kIllegalOptionPositions)) {
    options.illegal[static_cast<size_t>(position)] = true;
  } else {
    options.illegalLater.push_back(position);
  }
}

}  // namespace

void ReadOptions(RunState& run, const GatewayConfig& config) {
  Options& options = run.options;
  options.toss = options.scan = options.netmail = options.check = false;
  options.illegal.fill(false);
  options.illegalLater.clear();

  const int count = run.argc - 1;
  for (int i = 1; i <= count; ++i) {
    std::string p = Trim(Parameter(run, i));
    std::string u = UpperText(p);
    std::string value;
    std::string name = u;
    size_t colon = u.find(':');
    if (colon != std::string::npos) {
      value = p.substr(colon + 1);
      name = u.substr(0, colon);
    }
    if (name == "--HELP") ShowHelp(config);
    if (name == "--VERSION") ShowVersion();
    if (!name.empty() && (name[0] == '-' || name[0] == '/')) name.erase(0, 1);

    switch (name.empty() ? '\0' : name[0]) {
      case 'X':
        options.diagnostics = true;
        SetDiagnostics(true);
        if (!value.empty()) RedirectOutput(value);
        break;
      case 'Y':
        options.trace = true;
        SetTrace(true);
        break;
      case 'T':
        options.toss = true;
        break;
      case 'C':
        options.check = true;
        break;
      case 'S':
        options.scan = true;
        break;
      case 'W':
        options.waitAtEnd = true;
        break;
      case 'N':
        options.netmail = true;
        if (value.empty() && i < count) value = Parameter(run, ++i);
        Assign(options.netmailFile, value, kNetmailFileMax);
        break;
      case 'M':  // accepted; a missing vorlix.ini still stops the run
      case 'R':
        break;
      case 'H':
      case '?':
        ShowHelp(config);
      default:
        MarkIllegal(options, i);
        break;
    }
  }

  if (DiagnosticsOn()) {
    Diag("# par0 =[" + Cut(Os().host().ProgramPath(), kTextMax) + "]");
    for (int i = 1; i <= count; ++i) Diag("# par" + NumberText(i) + " =[" + Parameter(run, i) + "]");
  }
}

}  // namespace vorlix
