// The gateway's own settings (vorlix.ini) and the AREA lines it holds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "config/pmail_env.h"
#include "names/address.h"

namespace vorlix {

// How long a run waits for another run of the same installation to end
// before it refuses ("Wait for another run", in seconds).
inline constexpr uint32_t kDefaultLockWaitSeconds = 60;
inline constexpr uint32_t kMostLockWaitSeconds = 24 * 60 * 60;

// How SCAN and NETMAIL hand packets to the mailer: bare "*.pkt" files in the
// outbound directory, or a binkley-style outbound with flow files.
enum class OutboundStyle : uint8_t { kPackets, kBso };

// A vorlix.ini line whose value the check job reports.
struct ConfigProblem {
  int line = 0;
  std::string text;  // key and problem; never the value of the password
};

struct GatewayConfig {
  std::string address;              // "Address", as written (kAddressTextMax)
  FidoAddress ownAddress;           // parsed
  std::string mailExchangeAddress;  // "Mail exchange address", as written
  FidoAddress mailExchange;         // parsed
  std::string packetPassword;       // upper-cased, kPacketPasswordMax
  std::string inboundDirectory;     // kConfigDirectoryMax; the key with an empty value gives "."
  std::string outboundDirectory;
  std::string netmailDirectory;
  std::string aliasFile;            // kConfigFileNameMax, ProgramDirectory in front
  std::string originText;           // exactly as written, kOriginTextMax
  std::string echoPath;             // "NoticeBoards path for echos", upper-cased
  std::string sysOpAlias;           // upper-cased
  std::string areasFile;            // kConfigFileNameMax
  uint16_t defaultCodePage = 437;   // "Default echos CodePage"
  char dotCharacter = '^';
  std::string timeZone;             // upper-cased
  std::string gatewayName = "FIDO";  // upper-cased
  std::string internetGateway;      // upper-cased
  bool keepPackets = true;
  std::string logFile;              // upper-cased, kLogFileNameMax
  uint8_t rightMargin = 78;         // "Default right margin"
  bool useMime = true;
  bool originToOrganization = true;
  std::string fullNameGroup;        // "Find full name from NetWare group", "#" removed
  bool fullNameGroupSet = false;
  std::string badBoard;             // "Board for bad messages", upper-cased
  bool ignoreSeenBy = true;
  bool broadcast = true;            // "Broadcast notifications"
  uint32_t lockWaitSeconds = kDefaultLockWaitSeconds;  // "Wait for another run"
  OutboundStyle outboundStyle = OutboundStyle::kPackets;  // "Outbound style"
  bool duplicateCheck = false;      // "Duplicate check"
  uint32_t duplicateDays = 30;      // "Duplicate days", 1..3650
  std::string duplicateBoard;       // "Duplicate board": area tag, upper-cased, kDuplicateBoardMax; empty: dropped
  char outboundFlavour = 'f';  // "Outbound flavour": the flow file letter (f, c, h, d, i)
  // For the check job: values that do not parse or do not fit, and the line
  // each key was given on last (by its name as the key table spells it).
  std::vector<ConfigProblem> problems;
  std::map<std::string, int> keyLines;
  std::vector<std::string> areaLines;  // every AREA line, in file order
  // Zone, net and node of the own address: what an address text leaves out.
  AddressDefaults addressDefaults;
};


// The directory to work in for a configured directory text. A missing key
// leaves it empty, and "\" + name would then be the root of the host's file
// system, which is never a mail directory: the current directory stands in.
inline std::string WorkingDirectory(const std::string& configured) {
  return configured.empty() ? std::string(".") : configured;
}

// Reads the program directory's "vorlix.ini" into `config` (afresh); some
// keys also tell the run whether there are noticeboards and a gateway name.
// The right margin defaults to Pegasus Mail's. Ends the run (message 27,
// StopRun) when the file cannot be opened.
void ReadConfiguration(RunState& run, GatewayConfig& config, const PmEnvironment& pmEnv);

}  // namespace vorlix
