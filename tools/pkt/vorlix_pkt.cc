// vorlix-pkt [OPTION]... FILE...: shows FidoNet packets as the gateway reads
// them. Exit code: 0 every packet sound, 1 a packet damaged, 2 a usage error
// or a file that cannot be opened or read (the highest one over all files).
#include <cstdio>
#include <string>
#include <vector>

#include "pkt/packet_dump.h"
#include "pkt/packet_text.h"
#include "platform/platform.h"

namespace {

constexpr const char kUsage[] =
    "Usage: vorlix-pkt [--headers | --summary] [--code-page N] [--json] [--] FILE...\n"
    "Shows each FidoNet packet FILE: its header, every message with its body\n"
    "(control bytes in caret notation, ^A for kludges) and every structural\n"
    "fault with its byte offset. The packet password is shown only as set/none.\n"
    "  --headers      the messages without their bodies\n"
    "  --summary      messages and bytes per area and netmail, and the faults\n"
    "  --code-page N  texts read in code page N (437, 850, 852, 866, 867, 895);\n"
    "                 without it, in the one a ^ACHRS kludge names, else the\n"
    "                 country's\n"
    "  --json         one JSON object per packet, on one line\n"
    "Exit code: 0 sound, 1 damaged packet, 2 usage or open/read error.\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "vorlix-pkt: %s\n%s", vorlix::pkt::VisibleText(what).c_str(), kUsage);
  return 2;
}

// A code page number of the known ones; 0 otherwise.
uint16_t CodePageArgument(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  unsigned long n = std::stoul(text);
  return n <= 0xFFFF && vorlix::pkt::KnownCodePage(static_cast<uint16_t>(n)) ? static_cast<uint16_t>(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  vorlix::SetProgramArguments(argc, argv);
  vorlix::pkt::DumpOptions dump;
  std::vector<std::string> files;
  bool options = true;
  bool headers = false;
  bool summary = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && arg == "--headers") {
      headers = true;
    } else if (options && arg == "--summary") {
      summary = true;
    } else if (options && arg == "--json") {
      dump.json = true;
    } else if (options && (arg == "--code-page" || arg.rfind("--code-page=", 0) == 0)) {
      std::string value;
      if (arg == "--code-page") {
        if (i + 1 >= argc) return UsageError("--code-page needs a code page number");
        value = argv[++i];
      } else {
        value = arg.substr(std::string("--code-page=").size());
      }
      dump.codePage = CodePageArgument(value);
      if (dump.codePage == 0) return UsageError("code page " + value + " is not one of 437, 850, 852, 866, 867, 895");
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (headers && summary) return UsageError("--headers and --summary exclude each other");
  if (headers) dump.mode = vorlix::pkt::DumpMode::kHeaders;
  if (summary) dump.mode = vorlix::pkt::DumpMode::kSummary;
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  int worst = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    int result = static_cast<int>(vorlix::pkt::DumpPacket(files[i], dump, i > 0));
    if (result > worst) worst = result;
  }
  if (vorlix::Os().host().FlushConsole() != vorlix::kDosOk) {
    std::fputs("vorlix-pkt: cannot write the output\n", stderr);
    return 2;
  }
  return worst;
}
