// vorlix-pkt FILE...: shows FidoNet packets as the gateway reads them.
// Exit code: 0 every packet sound, 1 a packet damaged, 2 a usage error or a
// file that cannot be opened or read (the highest one over all files).
#include <cstdio>
#include <string>
#include <vector>

#include "pkt/packet_dump.h"
#include "platform/platform.h"

namespace {

constexpr const char kUsage[] =
    "Usage: vorlix-pkt [--] FILE...\n"
    "Shows each FidoNet packet FILE: its header, every message with its body\n"
    "(control bytes in caret notation, ^A for kludges) and every structural\n"
    "fault with its byte offset. The packet password is shown only as set/none.\n"
    "Exit code: 0 sound, 1 damaged packet, 2 usage or open/read error.\n";

}  // namespace

int main(int argc, char** argv) {
  vorlix::SetProgramArguments(argc, argv);
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "vorlix-pkt: unknown option %s\n%s", vorlix::pkt::VisibleText(arg).c_str(), kUsage);
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  int worst = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    int result = static_cast<int>(vorlix::pkt::DumpPacket(files[i], i > 0));
    if (result > worst) worst = result;
  }
  if (vorlix::Os().host().FlushConsole() != vorlix::kDosOk) {
    std::fputs("vorlix-pkt: cannot write the output\n", stderr);
    return 2;
  }
  return worst;
}
