// The areas file and AREA lines: the input is read as the areas file of a
// table that already holds two boards, then every line of it goes through
// DekodujArea directly (as the AREA lines of vorlix.ini do).
#include <memory>
#include <string>

#include "areas/areas.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "config/config.h"
#include "fuzz_support.h"

namespace {

using vorlix::fuzz::Broken;

void Board(vorlix::AreaTable& table, const std::string& tag, const std::string& directory) {
  auto e = std::make_unique<vorlix::AreaEntry>();
  e->tag = tag;
  e->topic = "FIDO." + tag;
  e->directory = directory;
  e->codePage = 852;
  e->mime = true;
  vorlix::AppendArea(table, std::move(e));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorlix::Gateway g;
  vorlix::fuzz::ResetAll(g);
  vorlix::testing::FakePlatform& fake = vorlix::fuzz::Scratch();
  vorlix::SetDiagnostics(size > 0 && (data[0] & 1) != 0);
  g.run.noticeboardsMissing = false;
  vorlix::GatewayConfig& c = g.config;
  c.defaultCodePage = 852;
  c.useMime = true;
  c.areasFile = fake.Path("areas.txt");
  Board(g.areas, "CZ.PROG", fake.Path("NB/CZPROG"));
  Board(g.areas, "R50", fake.Path("NB/R50"));
  std::string text = vorlix::fuzz::Text(data, size);
  fake.WriteFile("areas.txt", text);

  vorlix::AreaContext areas = vorlix::AreaContextOf(g);
  vorlix::fuzz::Guarded([&] {
    vorlix::CtiAreas(areas);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      vorlix::DekodujArea(areas, text.substr(start, std::min<size_t>(end - start, vorlix::kAreaLineMax)));
      start = end + 1;
    }
  });
  for (const auto& e : g.areas.list) {
    if (e->tag.size() > vorlix::kAreaTagMax || e->topic.size() > vorlix::kAreaTopicMax ||
        e->directory.size() > vorlix::kAreaDirectoryMax || e->boss.size() > vorlix::kAreaBossMax) {
      Broken("an area field longer than its limit");
    }
    if (e->tag != "CZ.PROG" && e->tag != "R50" && !e->directory.empty()) {
      Broken("an AREA line gave an area a directory");
    }
  }
  (void)vorlix::Area2Dir(g.nls, g.areas, g.config, "CZ.PROG");
  return 0;
}
