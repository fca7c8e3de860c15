// The configuration reader on an arbitrary vorlix.ini. Byte 0 switches the
// diagnostic lines on; the rest is the file. With diagnostics on, the lines
// of the packet password must never show the password itself.
#include <algorithm>
#include <string>

#include "base/limits.h"
#include "base/run_state.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "nls/nls.h"
#include "report/output.h"

namespace {

using vorlix::fuzz::Broken;

void CheckLimits(const vorlix::GatewayConfig& c) {
  if (c.address.size() > vorlix::kAddressTextMax || c.mailExchangeAddress.size() > vorlix::kAddressTextMax ||
      c.packetPassword.size() > vorlix::kPacketPasswordMax || c.inboundDirectory.size() > vorlix::kConfigDirectoryMax ||
      c.outboundDirectory.size() > vorlix::kConfigDirectoryMax || c.aliasFile.size() > vorlix::kConfigFileNameMax ||
      c.originText.size() > vorlix::kOriginTextMax || c.logFile.size() > vorlix::kLogFileNameMax ||
      c.badBoard.size() > vorlix::kBadBoardMax || c.timeZone.size() > vorlix::kTimeZoneMax ||
      c.gatewayName.size() > vorlix::kGatewayNameMax) {
    Broken("a configuration value longer than its field");
  }
  for (const std::string& line : c.areaLines) {
    if (line.size() > vorlix::kAreaLineMax) Broken("an AREA line longer than its field");
  }
}

// Every echoed configuration line of the password key ends right after "=".
void CheckPasswordHidden(const vorlix::NlsState& nls, const std::string& console) {
  size_t start = 0;
  while (start < console.size()) {
    size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(start, end - start);
    start = end + 1;
    if (line.rfind("#   [", 0) != 0) continue;
    std::string shown = line.substr(5);
    size_t eq = shown.find('=');
    if (eq == std::string::npos) continue;
    // The key as the reader takes it: cut to its length, then spaces removed.
    std::string key =
        vorlix::RemoveSpaces(vorlix::UpperText(nls, shown.substr(0, std::min(eq, vorlix::kConfigKeyMax))));
    if (key != "MAILPACKETPASSWORD") continue;
    if (shown.substr(eq) != "=]") Broken("the packet password shown in a diagnostic line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vorlix::Gateway g;
  vorlix::fuzz::ResetAll(g);
  vorlix::SetDiagnostics((data[0] & 1) != 0);
  vorlix::fuzz::Scratch().WriteFile("vorlix.ini", vorlix::fuzz::Text(data + 1, size - 1));
  vorlix::fuzz::Guarded([&] { vorlix::ReadConfiguration(g.nls, g.run, g.config, g.pmEnv); });
  vorlix::FlushOutput();
  CheckLimits(g.config);
  CheckPasswordHidden(g.nls, vorlix::fuzz::Scratch().console);
  return 0;
}
