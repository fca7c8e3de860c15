// The noticeboard walk over a root board and one board below it, whose nb.id
// files come from the input (split at the first byte FFh).
#include <string>

#include "areas/areas.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "config/config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorlix::Gateway g;
  vorlix::fuzz::ResetAll(g);
  vorlix::testing::FakePlatform& fake = vorlix::fuzz::Scratch();
  std::string text = vorlix::fuzz::Text(data, size);
  size_t split = text.find('\xFF');
  std::string root = text.substr(0, split);
  std::string child = split == std::string::npos ? "SHORTNAME: FIDO\r\n" : text.substr(split + 1);
  vorlix::fuzz::EmptyScratch();
  fake.WriteFile("NB/nb.id", root);
  fake.WriteFile("NB/FIDO/nb.id", child);
  fake.WriteFile("NB/FIDO/CZPROG/nb.id", "SHORTNAME: CZ^PROG\r\n");
  g.run.noticeboardsMissing = false;
  vorlix::SetDiagnostics(size > 0 && (data[0] & 1) != 0);
  vorlix::GatewayConfig& c = g.config;
  c.echoPath = "FIDO";
  c.defaultCodePage = 852;
  c.mailExchangeAddress = "2:480/1";
  vorlix::AreaContext areas = vorlix::AreaContextOf(g);
  vorlix::fuzz::Guarded([&] { vorlix::ZjistiStrom(areas, g.run.noticeboardRoot, ""); });
  for (const auto& e : g.areas.list) {
    if (e->tag.size() > vorlix::kAreaTagMax || e->topic.size() > vorlix::kAreaTopicMax ||
        e->directory.size() > vorlix::kAreaDirectoryMax) {
      vorlix::fuzz::Broken("an area field longer than its limit");
    }
  }
  return 0;
}
