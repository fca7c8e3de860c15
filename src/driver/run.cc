// The run sequence: start-up, the jobs TOSS, SCAN, NETMAIL in that order, end.
#include <cstdint>
#include <string>

#include "areas/areas.h"
#include "base/limits.h"
#include "base/text.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "driver/gateway.h"
#include "driver/recovery.h"
#include "driver/run.h"
#include "driver/check_job.h"
#include "driver/run_lock.h"
#include "names/address.h"
#include "netware/netware.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "packet/packet_writer.h"
#include "platform/platform.h"
#include "report/output.h"
#include "scan/scan.h"
#include "scan/scan_commit.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/incoming.h"
#include "toss/toss.h"
#include "users/recipient.h"

namespace vorlix {
namespace {

const char* const kHeaderNameTexts[kHeaderNameCount] = {
    "Subject",    "From",    "X-mailer", "Date", "To", "MIME-Version", "Content-type", "Content-transfer-encoding",
    "Newsgroups", "Received"};

bool IsSeparator(char c) { return c == ':' || c == '/' || c == '\\'; }

// The directory of the program, or a stop when it is longer than the paths
// built on it can hold: cutting it would quietly read another directory's
// vorlix.ini.
std::string TakeProgramDirectory() {
  std::string path = Os().host().ProgramPath();
  size_t last = path.find_last_of(":/\\");
  std::string whole = last == std::string::npos ? "" : path.substr(0, last + 1);
  std::string directory = ProgramDirectoryOf(path);
  if (directory != whole) {
    WriteOutputLine("+++ Program directory longer than " + NumberText(kProgramDirectoryMax) + " bytes: " + whole);
    StopRun();
  }
  return directory;
}

void ShowIllegalOptions(const RunState& run) {
  const Options& options = run.options;
  auto show = [&run](int position) { ShowError(MessageText(34) + run.argv[position]); };
  for (size_t i = 1; i <= kIllegalOptionPositions; ++i) {
    if (options.illegal[i]) show(static_cast<int>(i));
  }
  for (int position : options.illegalLater) show(position);
}

void StartUp(Gateway& g) {
  RunState& run = g.run;
  // The program, the country and the network.
  run.activeCodePage = ActiveCodePage(g.nls);
  SelectSourceAlphabet(g.nls, "CS");
  run.programDirectory = TakeProgramDirectory();
  g.translation.resourceDirectory = run.programDirectory;
  InstallHeapErrorStop();
  run.netWarePresent = ConnectionNumber() > 0;
  run.countryCode = static_cast<uint16_t>(DosCountryCode());
  Assign(run.keyboardLayout, KeyboardLayout(), kKeyboardLayoutMax);
  int language = LanguageNumber(run.countryCode, run.keyboardLayout);
  if (language == 1) run.countryCode = 1;
  run.langVersion = 1;  // the message table holds one language block
  SetMessageLanguage(run.langVersion);
  // From now on the program's own texts count as code page 852.
  SelectSourceAlphabet(g.nls, "\xAC\x53");
  for (int i = 0; i < kHeaderNameCount; ++i)
    Assign(run.headerNames[i], UpperText(g.nls, kHeaderNameTexts[i]), kHeaderNameMax);
  std::string nb;
  if (!Os().host().GetEnv("NB", &nb)) nb.clear();
  Assign(run.noticeboardRoot, nb.empty() ? run.programDirectory + "NB" : nb, kNoticeboardRootMax);
  // The outermost noticeboard walk then runs at level 255.
  g.areas.treeLevel = 254;

  // Pegasus Mail's settings, the command line, then the gateway's own.
  ReadPmSystem(g.nls, run, g.pmEnv);
  g.pmEnv.defaultRightMargin = ReadPmDefaults(g.nls, run, g.pmEnv);
  Assign(run.fileServerName, GetServerName(), kFileServerNameMax);
  ReadOptions(g.nls, run, g.config);
  ReadConfiguration(g.nls, run, g.config, g.pmEnv);
  if (FindGateway(run, g.config) == 0) run.gatewayInUse = false;
  if (DiagnosticsOn()) FlushOutput();
  // The check job reads the alias file itself, and says what is wrong with it.
  if (!run.options.check) ReadAliases(g.nls, g.config, g.aliases);
  if (!run.options.netmail) {
    AreaContext areas = AreaContextOf(g);
    InicializujAreas(areas);
  }
  if (DiagnosticsOn()) {
    Diag("# CountryCode=" + NumberText(run.countryCode) + " CodePage=" + NumberText(run.activeCodePage) +
         " LangVersion=" + NumberText(run.langVersion));
    FlushOutput();
  }

  // Banner, option errors, log and the default translation tables.
  ZjistiNbServer(run);
  ShowBanner(g.config, false);
  ShowIllegalOptions(run);
  OpenLogFile(g.config.logFile);
  if (DiagnosticsOn()) {
    uint64_t total = 0;
    uint64_t largest = 0;
    Os().host().MemoryAvailable(&total, &largest);
    Diag("# MemAvail=" + NumberText(static_cast<long long>(total)) +
         " MaxAvail=" + NumberText(static_cast<long long>(largest)));
    FlushOutput();
  }
  NactiSNMPtable(g.translation, g.config.defaultCodePage);
  NactiMIMEtable(g.translation, " ");
  WriteLogBanner(LogStampText());
}

}  // namespace

void ResetProcessState() {
  ResetOutput();
  // Lines as they are until a run context gives its alphabet.
  SetConsoleForm(nullptr);
}

int LanguageNumber(uint16_t countryCode, const std::string& keyboardLayout) {
  switch (countryCode) {
    case 1:
      return 1;
    case 42:
      return 2;
    case 43:
    case 49:
      return 3;
    case 41:
      return keyboardLayout == "SF" ? 5 : 3;
    case 36:
      return 4;
    case 2:
    case 32:
    case 33:
      return 5;
    case 3:
    case 34:
      return 6;
    case 31:
      return 7;
    default:
      return 1;
  }
}

std::string ProgramDirectoryOf(const std::string& programPath) {
  std::string directory = Cut(Cut(programPath, kProgramPathMax), kProgramDirectoryMax);
  while (!directory.empty() && !IsSeparator(directory.back())) directory.pop_back();
  return directory;
}

void ShowBanner(const GatewayConfig& config, bool helpMode) {
  ShowLine(" ");
  ShowText(MessageText(24));
  ShowLine(std::string(" - ") + kVersionText + "  " + MessageText(26));
  if (!helpMode) ShowLine(ReplaceMark(MessageText(25), config.address));
}

void RunGateway(Gateway& g, int argc, char** argv) {
  ResetProcessState();
  // Console lines are shown in the console's alphabet from now on.
  SetConsoleForm(ConsoleFormOf(g.nls));
  TossContext toss = TossContextOf(g);
  ScanContext scan = ScanContextOf(g);
  // A packet the run stops in the middle of is tossed or scanned again
  // whole: its temporary files go.
  FinishOnStop([&toss] { FinishPendingMessages(toss); });
  FinishOnStop([&scan] { DropUnsentPacket(scan); });
  g.run.argc = argc;
  g.run.argv = argv;
  StartUp(g);

  const Options& options = g.run.options;
  if (options.check) ProvedCHECK(g);
  // Held to the end of the process: two runs on one installation would take
  // each other's temporary files for leftovers.
  RunLock lock;
  if ((options.toss || options.scan || options.netmail) &&
      !TakeRunLock(g.run.programDirectory, g.config.lockWaitSeconds, &lock)) {
    CloseLogFile();
    EndRun();
  }
  // Under the lock: what a killed run left is finished or removed first.
  Recovery recovery;
  if (options.toss || options.scan || options.netmail) recovery = FinishInterruptedRuns(toss, scan);
  if (options.toss && !recovery.tossBlocked) ProvedTOSS(toss);
  if (options.scan && !recovery.scanBlocked) ProvedSCAN(scan);
  if (options.netmail) ProvedNETMAIL(scan);

  CloseLogFile();
  Diag("# pocet prejmenovani = " + NumberText(g.run.renamingCount));
  if (options.waitAtEnd) {
    FlushOutput();
    std::string line;
    Os().host().ReadConsoleLine(&line);
  }
  EndRun();
}

}  // namespace vorlix
