// The whole toss of one packet into a scratch installation: echomail areas
// with and without MIME and uudecoding, a board for bad messages, a new-mail
// directory for netmail.
//
// Input: byte 0 holds switches (keep packets, MIME default, SEEN-BY, margin),
// the rest is the packet file, or an ARCmail bundle when it starts as a ZIP
// archive does. After each toss: nothing was written outside
// the noticeboards, the new-mail directory and the inbound directory, and the
// packet is either gone after a complete toss, or still there (or set aside);
// a complete toss leaves every message file whole under its final name. A
// bundle leaves nothing in its work directory, and nothing of it is written
// outside the inbound directory.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "fuzz_support.h"
#include "toss/bundles.h"
#include "toss/toss.h"

namespace {

using vorlix::fuzz::Broken;
using vorlix::fuzz::Scratch;

const char* const kResources[] = {"pm-char.437", "pm-lmtt.437", "pm-char.852", "pm-lmtt.852"};

void AddArea(vorlix::AreaTable& table, const std::string& tag, const std::string& relative, uint16_t codePage, bool mime, bool uu) {
  auto entry = std::make_unique<vorlix::AreaEntry>();
  entry->tag = tag;
  entry->topic = "FIDO." + tag;
  entry->directory = relative.empty() ? "" : Scratch().Path(relative);
  entry->codePage = codePage;
  entry->mime = mime;
  entry->uuencode = uu;
  vorlix::AppendArea(table, std::move(entry));
}

bool Expected(const std::string& name) {
  if (name == "in" || name == "NB" || name == "mail") return true;
  for (const char* r : kResources) {
    if (name == r) return true;
  }
  return false;
}

void RemoveBelow(const std::string& relative) {
  for (const std::string& name : Scratch().List(relative)) {
    std::string path = Scratch().Path(relative + "/" + name);
    ::nftw(path.c_str(), vorlix::fuzz::RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
}

int Setup() {
  for (const char* r : kResources) vorlix::fuzz::InstallResource(r);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int once = Setup();
  (void)once;
  if (size < 1) return 0;
  vorlix::testing::FakePlatform& fake = Scratch();
  vorlix::Gateway g;
  vorlix::fuzz::ResetAll(g);
  for (const char* dir : {"in", "mail", "NB/TEST", "NB/MIME", "NB/UU", "NB/BAD"}) fake.MakeDir(dir);

  const uint8_t switches = data[0];
  vorlix::GatewayConfig& c = g.config;
  c.address = "2:5020/99";
  c.ownAddress = vorlix::RozlozFidoAdresu(c.address, c.addressDefaults);
  c.addressDefaults = vorlix::AddressDefaults{2, 5020, 99};
  c.mailExchangeAddress = "2:5020/1";
  c.mailExchange = vorlix::RozlozFidoAdresu(c.mailExchangeAddress, c.addressDefaults);
  c.inboundDirectory = fake.Path("in");
  c.keepPackets = (switches & 1) != 0;
  c.useMime = (switches & 2) != 0;
  c.ignoreSeenBy = (switches & 4) != 0;
  c.rightMargin = (switches & 8) != 0 ? 78 : 10 + (switches >> 4);
  c.badBoard = "BAD";
  c.timeZone = "+0100";
  c.internetGateway = "~F.~L@~A.FIDONET.ORG";
  c.defaultCodePage = 852;
  g.pmEnv.staticNewMailPath = fake.Path("mail");
  g.run.noticeboardsMissing = (switches & 0x30) == 0x30;
  g.run.gatewayInUse = (switches & 0x40) != 0;
  AddArea(g.areas, "", "NB", 852, true, false);
  AddArea(g.areas, "TEST", "NB/TEST", 437, false, false);
  AddArea(g.areas, "MIME", "NB/MIME", 852, true, false);
  AddArea(g.areas, "UU", "NB/UU", 852, false, true);
  AddArea(g.areas, "BAD", "NB/BAD", 852, c.useMime, false);
  AddArea(g.areas, "NODIR", "", 852, true, false);

  const std::string input = vorlix::fuzz::Text(data + 1, size - 1);
  const bool bundle = input.compare(0, 4, std::string("PK\x03\x04", 4)) == 0;
  fake.WriteFile(bundle ? "in/0000fff1.su0" : "in/0000.pkt", input);
  bool stopped = false;
  vorlix::TossContext toss = vorlix::TossContextOf(g);
  try {
    vorlix::ProvedTOSS(toss);
  } catch (const vorlix::testing::ExitCalled&) {
    stopped = true;
  }

  for (const std::string& name : fake.List("")) {
    if (!Expected(name)) Broken(("a file outside the mail directories: " + name).c_str());
  }
  // After a complete toss every message file has its final name and is whole
  // as far as its layout goes: CR LF lines, header lines, an empty line.
  for (const char* dir : {"mail", "NB/TEST", "NB/MIME", "NB/UU", "NB/BAD"}) {
    for (const std::string& name : fake.List(dir)) {
      if (stopped) continue;
      if (name[0] == '.') Broken(("a temporary file left by a complete toss: " + name).c_str());
      std::string bytes = fake.ReadFile(std::string(dir) + "/" + name);
      if (bytes.find("\r\n\r\n") == std::string::npos || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        Broken(("a message file without its layout: " + name).c_str());
      }
    }
  }
  std::vector<std::string> left = fake.List("in");
  if (bundle) {
    const std::string work = std::string("in/") + vorlix::kBundleWorkDirectory;
    if (!stopped && fake.Exists(work) && !fake.List(work).empty()) Broken("a file left in the bundle work directory");
  } else {
    if (left.empty() && (stopped || c.keepPackets)) Broken("the packet is gone without a complete toss");
    if (left.size() > 1) Broken("more than the packet in the inbound directory");
  }

  if (std::getenv("VORLIX_FUZZ_SHOW") != nullptr) {
    vorlix::FlushOutput();
    std::fprintf(stderr, "%s", fake.console.c_str());
    for (const char* dir : {"in", "mail", "NB/TEST", "NB/MIME", "NB/UU", "NB/BAD", "NB"}) {
      for (const std::string& name : fake.List(dir)) std::fprintf(stderr, "  %s/%s\n", dir, name.c_str());
    }
  }
  RemoveBelow("in");
  RemoveBelow("mail");
  RemoveBelow("NB");
  vorlix::posix::ResetDirectoryCache();
  return 0;
}
