#include "config/config.h"

#include <iterator>
#include <memory>
#include <string_view>

#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config_values.h"
#include "config/pmail_env.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

// What a key line offers its store function.
struct KeyLine {
  const std::string& line;  // the whole line, trimmed
  std::string raw;          // after the first "=", exactly as written
  std::string value;        // raw with every space removed
  std::string upper;        // UpperText(value)
  RunState& run;            // the key's effects on the run (noticeboards, gateway name)
  const PmEnvironment& pmEnv;
};

// Whether a file name has a drive or a directory part. On the host "/"
// separates directories as "\" does.
bool NamesDirectory(const std::string& value) {
  bool hasDrive = value.size() >= 2 && value[1] == ':' &&
                  ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
  return hasDrive || value.find_first_of("\\/") != std::string::npos;
}

// A name without drive or directory lies in the program directory.
std::string FileName(const std::string& programDirectory, const std::string& value) {
  // An empty value names no file; prefixing would point at the program
  // directory itself and stop the run on a file that cannot be opened.
  if (value.empty()) return value;
  if (NamesDirectory(value)) return Cut(value, kConfigFileNameMax);
  return Cut(programDirectory + value, kConfigFileNameMax);
}

void YesNo(bool& flag, const std::string& upper) {
  if (upper.empty()) return;
  if (upper[0] == 'Y') flag = true;
  if (upper[0] == 'N') flag = false;
}

void StoreAddress(GatewayConfig& c, const KeyLine& k) {
  Assign(c.address, k.value, kAddressTextMax);
  c.ownAddress = RozlozFidoAdresu(c.address, c.addressDefaults);
  c.addressDefaults = AddressDefaults{c.ownAddress.zone, c.ownAddress.net, c.ownAddress.node};
}

void StoreMailExchange(GatewayConfig& c, const KeyLine& k) {
  Assign(c.mailExchangeAddress, k.value, kAddressTextMax);
  c.mailExchange = RozlozFidoAdresu(c.mailExchangeAddress, c.addressDefaults);
}

void StorePassword(GatewayConfig& c, const KeyLine& k) { Assign(c.packetPassword, k.upper, kPacketPasswordMax); }

void StoreDirectory(std::string& field, const std::string& value) {
  Assign(field, value.empty() ? std::string(".") : value, kConfigDirectoryMax);
}

void StoreInbound(GatewayConfig& c, const KeyLine& k) { StoreDirectory(c.inboundDirectory, k.value); }
void StoreOutbound(GatewayConfig& c, const KeyLine& k) { StoreDirectory(c.outboundDirectory, k.value); }
void StoreNetmail(GatewayConfig& c, const KeyLine& k) { Assign(c.netmailDirectory, k.value, kConfigDirectoryMax); }
void StoreAliasFile(GatewayConfig& c, const KeyLine& k) { c.aliasFile = FileName(k.run.programDirectory, k.value); }
void StoreOrigin(GatewayConfig& c, const KeyLine& k) { Assign(c.originText, k.raw, kOriginTextMax); }

void StoreEchoPath(GatewayConfig& c, const KeyLine& k) {
  Assign(c.echoPath, k.upper, kEchoPathMax);
  k.run.noticeboardsMissing = false;
}

void StoreSysOpAlias(GatewayConfig& c, const KeyLine& k) { Assign(c.sysOpAlias, k.upper, kSysOpAliasMax); }
void StoreAreasFile(GatewayConfig& c, const KeyLine& k) { c.areasFile = FileName(k.run.programDirectory, k.value); }

void StoreCodePage(GatewayConfig& c, const KeyLine& k) {
  long long n = ReadNumber(k.value);
  c.defaultCodePage = (n < 0 || n > 65535) ? ActiveCodePage() : static_cast<uint16_t>(n);
}

void StoreDot(GatewayConfig& c, const KeyLine& k) {
  if (!k.value.empty()) c.dotCharacter = k.value[0];
}

void StoreTimeZone(GatewayConfig& c, const KeyLine& k) { Assign(c.timeZone, k.upper, kTimeZoneMax); }

void StoreGatewayName(GatewayConfig& c, const KeyLine& k) {
  Assign(c.gatewayName, k.upper, kGatewayNameMax);
  k.run.gatewayInUse = !c.gatewayName.empty();
}

void StoreInternetGateway(GatewayConfig& c, const KeyLine& k) {
  Assign(c.internetGateway, k.upper, kInternetGatewayMax);
}
void StoreKeep(GatewayConfig& c, const KeyLine& k) { YesNo(c.keepPackets, k.upper); }
void StoreLogFile(GatewayConfig& c, const KeyLine& k) { Assign(c.logFile, k.upper, kLogFileNameMax); }

constexpr long long kMinRightMargin = 10;

// Tossed lines are rewrapped to the margin; below 10 they fall apart (at 0
// every byte gets a line of its own), so a pmdflts.ini value that low gives
// Pegasus Mail's own default instead.
uint8_t PmRightMargin(const PmEnvironment& pmEnv) {
  uint8_t margin = pmEnv.defaultRightMargin;
  return margin < kMinRightMargin ? kPmDefaultRightMargin : margin;
}

void StoreRightMargin(GatewayConfig& c, const KeyLine& k) {
  bool ok = false;
  long long n = ReadNumber(k.value, &ok);
  c.rightMargin = (!ok || n < kMinRightMargin || n > 255) ? PmRightMargin(k.pmEnv) : static_cast<uint8_t>(n);
}

void StoreUseMime(GatewayConfig& c, const KeyLine& k) { YesNo(c.useMime, k.upper); }
void StoreOriginToOrg(GatewayConfig& c, const KeyLine& k) { YesNo(c.originToOrganization, k.upper); }

void StoreFullNameGroup(GatewayConfig& c, const KeyLine& k) {
  std::string group = k.upper;
  if (!group.empty() && group[0] == '#') group.erase(0, 1);
  Assign(c.fullNameGroup, group, kNetWareGroupMax);
  c.fullNameGroupSet = !c.fullNameGroup.empty();
}

void StoreBadBoard(GatewayConfig& c, const KeyLine& k) { Assign(c.badBoard, k.upper, kBadBoardMax); }
void StoreIgnoreSeenBy(GatewayConfig& c, const KeyLine& k) { YesNo(c.ignoreSeenBy, k.upper); }
void StoreArea(GatewayConfig& c, const KeyLine& k) { c.areaLines.push_back(Cut(k.line, kAreaLineMax)); }
void StoreBroadcast(GatewayConfig& c, const KeyLine& k) { YesNo(c.broadcast, k.upper); }
void StoreDuplicateCheck(GatewayConfig& c, const KeyLine& k) { YesNo(c.duplicateCheck, k.upper); }
void StoreDuplicateBoard(GatewayConfig& c, const KeyLine& k) { Assign(c.duplicateBoard, k.upper, kDuplicateBoardMax); }

constexpr long long kMostDuplicateDays = 3650;

void StoreDuplicateDays(GatewayConfig& c, const KeyLine& k) {
  bool ok = false;
  long long n = ReadNumber(k.value, &ok);
  if (!ok || n < 1) return;  // the default stands
  c.duplicateDays = n > kMostDuplicateDays ? kMostDuplicateDays : static_cast<uint32_t>(n);
}

void StoreLockWait(GatewayConfig& c, const KeyLine& k) {
  bool ok = false;
  long long n = ReadNumber(k.value, &ok);
  if (!ok || n < 0) return;  // the default stands: a typing error must not make runs refuse at once
  c.lockWaitSeconds = n > kMostLockWaitSeconds ? kMostLockWaitSeconds : static_cast<uint32_t>(n);
}

void StoreOutboundStyle(GatewayConfig& c, const KeyLine& k) {
  if (k.upper == "BSO") c.outboundStyle = OutboundStyle::kBso;
  if (k.upper == "PACKETS") c.outboundStyle = OutboundStyle::kPackets;
}

void StoreOutboundFlavour(GatewayConfig& c, const KeyLine& k) {
  // Normal, Crash, Hold, Direct, Immediate: the first letter picks the flow file.
  static constexpr const char kNames[] = "NCHDI";
  static constexpr const char kLetters[] = "fchdi";
  if (k.upper.empty()) return;
  for (size_t i = 0; kNames[i] != 0; ++i) {
    if (k.upper[0] == kNames[i]) c.outboundFlavour = kLetters[i];
  }
}

struct KeyDef {
  const char* name;
  void (*store)(GatewayConfig&, const KeyLine&);
  KeyRule rule;  // what the check job holds the value to
};

constexpr KeyRule Kind(KeyKind kind, size_t most = 0) { return KeyRule{kind, most, 0, 0}; }
constexpr KeyRule Range(long long lowest, long long highest) { return KeyRule{KeyKind::kNumber, 0, lowest, highest}; }

// Looked up in this order; the first equal name is taken.
constexpr KeyDef kKeys[] = {
    {"Address", StoreAddress, Kind(KeyKind::kAddress, kAddressTextMax)},
    {"Mail exchange address", StoreMailExchange, Kind(KeyKind::kAddress, kAddressTextMax)},
    {"Mail packet password", StorePassword, Kind(KeyKind::kSecret, kPacketPasswordMax)},
    {"Inbound Directory", StoreInbound, Kind(KeyKind::kDirectory, kConfigDirectoryMax)},
    {"Outbound Directory", StoreOutbound, Kind(KeyKind::kDirectory, kConfigDirectoryMax)},
    {"Netmail Directory", StoreNetmail, Kind(KeyKind::kDirectory, kConfigDirectoryMax)},
    {"Alias file", StoreAliasFile, Kind(KeyKind::kFileName, kConfigFileNameMax)},
    {"Origin text", StoreOrigin, Kind(KeyKind::kAsWritten, kOriginTextMax)},
    {"NoticeBoards path for echos", StoreEchoPath, Kind(KeyKind::kText, kEchoPathMax)},
    {"SysOp's alias", StoreSysOpAlias, Kind(KeyKind::kText, kSysOpAliasMax)},
    {"Areas file", StoreAreasFile, Kind(KeyKind::kFileName, kConfigFileNameMax)},
    {"Default echos CodePage", StoreCodePage, Range(0, 65535)},
    {"Dot Character", StoreDot, Kind(KeyKind::kCharacter)},
    {"Time zone", StoreTimeZone, Kind(KeyKind::kText, kTimeZoneMax)},
    {"Gateway name", StoreGatewayName, Kind(KeyKind::kText, kGatewayNameMax)},
    {"Internet Gateway address", StoreInternetGateway, Kind(KeyKind::kText, kInternetGatewayMax)},
    {"Keep processed packets", StoreKeep, Kind(KeyKind::kYesNo)},
    {"Log file", StoreLogFile, Kind(KeyKind::kText, kLogFileNameMax)},
    {"Default right margin", StoreRightMargin, Range(10, 255)},
    {"Use MIME features", StoreUseMime, Kind(KeyKind::kYesNo)},
    {"Copy origin into Organization header field", StoreOriginToOrg, Kind(KeyKind::kYesNo)},
    {"Find full name from NetWare group", StoreFullNameGroup, Kind(KeyKind::kText, kNetWareGroupMax + 1)},
    {"Board for bad messages", StoreBadBoard, Kind(KeyKind::kText, kBadBoardMax)},
    {"Ignore SEEN-BY's", StoreIgnoreSeenBy, Kind(KeyKind::kYesNo)},
    {"AREA", StoreArea, Kind(KeyKind::kText, 0)},
    {"Broadcast notifications", StoreBroadcast, Kind(KeyKind::kYesNo)},
    {"Wait for another run", StoreLockWait, Range(0, kMostLockWaitSeconds)},
    {"Duplicate check", StoreDuplicateCheck, Kind(KeyKind::kYesNo)},
    {"Duplicate days", StoreDuplicateDays, Range(1, kMostDuplicateDays)},
    {"Duplicate board", StoreDuplicateBoard, Kind(KeyKind::kText, kDuplicateBoardMax)},
    {"Outbound style", StoreOutboundStyle, Kind(KeyKind::kText, 0)},
    {"Outbound flavour", StoreOutboundFlavour, Kind(KeyKind::kText, 0)},
};
constexpr size_t kPasswordKey = 2;

std::string KeyName(std::string_view text) { return RemoveSpaces(UpperText(Cut(text, kConfigKeyMax))); }

// The table index of a key name, or -1.
int FindKey(const std::string& keyName) {
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (KeyName(kKeys[i].name) == keyName) return static_cast<int>(i);
  }
  return -1;
}

// The line as the diagnostics may show it: a password line only up to its
// "=". A password line put out of use with a comment mark is a secret all the
// same, and so is the value of a key not known: it may be a mistyped password.
std::string ShownLine(const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return line;
  size_t key = line.find_first_not_of(";*[ ");
  if (key == std::string::npos || key > eq) return line;
  int found = FindKey(KeyName(std::string_view(line).substr(key, eq - key)));
  if (found >= 0 && found != static_cast<int>(kPasswordKey)) return line;
  return line.substr(0, eq + 1);
}

void ProcessLine(RunState& run, GatewayConfig& config, const PmEnvironment& pmEnv, const std::string& fileLine,
                 int lineNumber) {
  std::string line = Trim(Cut(fileLine, kConfigLineMax));
  if (line.empty()) return;
  if (line[0] != '#') Diag("#   [" + ShownLine(line) + "]");
  if (line[0] == '[' || line[0] == '#' || line[0] == ';' || line[0] == '*') return;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  int key = FindKey(KeyName(std::string_view(line).substr(0, eq)));
  if (key < 0) {
    // Only the key: the value of a mistyped password key is the password.
    ShowError(MessageText(35) + TrimRight(std::string_view(line).substr(0, eq)) + " (line " + NumberText(lineNumber) +
              ")");
    return;
  }
  KeyLine k{line, line.substr(eq + 1), "", "", run, pmEnv};
  k.value = RemoveSpaces(k.raw);
  k.upper = UpperText(k.value);
  GatewayConfig& c = config;
  kKeys[key].store(c, k);
  c.keyLines[kKeys[key].name] = lineNumber;
  // The length a file name has with the program directory in front, before it is cut.
  const size_t fileNameLength =
      k.value.size() + (k.value.empty() || NamesDirectory(k.value) ? 0 : run.programDirectory.size());
  std::string problem = ValueProblem(kKeys[key].rule, k.value, k.raw, fileNameLength);
  if (!problem.empty()) c.problems.push_back(ConfigProblem{lineNumber, std::string(kKeys[key].name) + ": " + problem});
}

}  // namespace

void ReadConfiguration(RunState& run, GatewayConfig& config, const PmEnvironment& pmEnv) {
  config = GatewayConfig();
  config.defaultCodePage = ActiveCodePage();
  config.rightMargin = PmRightMargin(pmEnv);

  std::string path = run.programDirectory + "vorlix.ini";
  Diag("# " + path);
  std::unique_ptr<TextReader> reader;
  if (OpenTextRead(path, &reader) != kDosOk) {
    ShowLine(MessageText(27));
    StopRun();
  }
  std::string line;
  int error = kDosOk;
  int lineNumber = 0;
  while (reader->ReadLine(&line, &error)) ProcessLine(run, config, pmEnv, line, ++lineNumber);
  // A half-read configuration would run the gateway on wrong settings.
  if (error != kDosOk) IoErrorStop(error);
  (void)reader->Close();  // everything was read: a close error changes nothing read
  if (DiagnosticsOn()) FlushOutput();
}

}  // namespace vorlix
