// The area table: FidoNet echo areas tied to Pegasus Mail noticeboards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/run_state.h"
#include "config/config.h"
#include "nls/nls.h"

namespace vorlix {

struct AreaEntry {
  std::string tag;        // kAreaTagMax, may be empty
  std::string topic;      // kAreaTopicMax
  std::string directory;  // kAreaDirectoryMax, empty: no noticeboard
  uint16_t codePage = 0;
  bool mime = false;
  bool uuencode = false;
  std::string boss;  // kAreaBossMax
};

struct AreaTable {
  // Entries in order of creation; never removed or reordered during a run.
  // unique_ptr keeps an entry's address stable while the list grows.
  std::vector<std::unique_ptr<AreaEntry>> list;
  AreaEntry badBoardFallback;
  std::string rootPrefix;
  uint8_t treeLevel = 254;
  // Area2Dir's index over list[0, indexed): upper-cased tag -> position of
  // the last entry with that tag. Entries appended to list directly are indexed on the next
  // lookup; an entry's tag must not change once it is in the list.
  std::unordered_map<std::string, size_t> lastByTag;
  size_t indexed = 0;
};

// Appends `entry` at the end of the list and returns it.
AreaEntry* AppendArea(AreaTable& t, std::unique_ptr<AreaEntry> entry);
// The identifier that diagnostic lines give the entry at `number` (counted
// from 1; 0 for none): 8 upper-case hexadecimal digits.
std::string AreaIdentifier(size_t number);

// What the area table is built from and written to: the run (the noticeboard
// root; whether there are noticeboards), the configuration (its AREA lines
// are taken into the table) and the table.
struct AreaContext {
  RunState& run;
  GatewayConfig& config;
  AreaTable& areas;
  const NlsState& nls;
};

struct AreaLookup {
  std::string directory;           // empty: the table has no such area
  AreaEntry* entry = nullptr;
};

bool WantedBoard(AreaContext& ctx, const std::string& boardName);
bool OnEchoPath(AreaContext& ctx, const std::string& dottedName);
void ZjistiStrom(AreaContext& ctx, const std::string& directory, const std::string& parentName);
void ZaradArea(AreaContext& ctx, const std::string& boardName, const std::string& directory, uint16_t codePage,
               const std::string& bossText);
std::string ReverseDot(const GatewayConfig& config, const std::string& text);
// Tags compare in national upper case. Empty tag: the board for bad messages.
AreaLookup Area2Dir(const NlsState& nls, AreaTable& t, const GatewayConfig& config, const std::string& tag);

void InicializujAreas(AreaContext& ctx);
void CtiAreas(AreaContext& ctx);
void DekodujArea(AreaContext& ctx, const std::string& line);

}  // namespace vorlix
