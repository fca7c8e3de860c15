// The area table and its lookups.
#include "areas/areas.h"

#include "base/hex_text.h"
#include "base/limits.h"
#include "base/text.h"
#include "config/config.h"
#include "nls/nls.h"
#include "report/output.h"

namespace vorlix {

AreaEntry* AppendArea(AreaTable& t, std::unique_ptr<AreaEntry> entry) {
  t.list.push_back(std::move(entry));
  return t.list.back().get();
}

std::string AreaIdentifier(size_t number) { return HexLong(static_cast<uint32_t>(number)); }

namespace {

// Brings the tag index up to the end of the list. A list that shrank (only a
// test does that) is indexed afresh.
void UpdateIndex(const NlsState& nls, AreaTable& t) {
  if (t.indexed > t.list.size()) {
    t.lastByTag.clear();
    t.indexed = 0;
  }
  for (; t.indexed < t.list.size(); ++t.indexed) t.lastByTag[UpperText(nls, t.list[t.indexed]->tag)] = t.indexed;
}

}  // namespace

void ZaradArea(AreaContext& ctx, const std::string& boardName, const std::string& directory, uint16_t codePage,
               const std::string& bossText) {
  Trace("ZaradArea ", boardName);
  const GatewayConfig& config = ctx.config;
  const std::string& echoPath = config.echoPath;
  // The tag is what follows the echo path and its "." in the board name.
  size_t start = echoPath.size();
  if (!echoPath.empty()) {
    const size_t found = boardName.find(echoPath);
    if (found != std::string::npos) {
      start = found + echoPath.size() + 1;
    } else if (!ctx.areas.rootPrefix.empty()) {
      // An echo path given with the root's short name in front chose the
      // boards by their names under the root, so the tag is taken there too.
      const std::string rooted = ctx.areas.rootPrefix + "." + boardName;
      const size_t inRooted = rooted.find(echoPath);
      const size_t prefixLength = rooted.size() - boardName.size();
      if (inRooted != std::string::npos) {
        const size_t end = inRooted + echoPath.size() + 1;
        start = end > prefixLength ? end - prefixLength : 0;
      }
    }
  }
  std::string t = start < boardName.size() ? Cut(std::string_view(boardName).substr(start), kAreaTopicMax) : "";
  if (!t.empty() && t[0] == '.') t.erase(0, 1);
  const size_t lastDot = t.rfind(config.dotCharacter);
  if (lastDot != std::string::npos) t[lastDot] = '.';
  Diag("#    " + t + " ~ " + boardName + " ... " + directory);

  auto entry = std::make_unique<AreaEntry>();
  Assign(entry->tag, t, kAreaTagMax);
  Assign(entry->topic, boardName, kAreaTopicMax);
  Assign(entry->directory, directory, kAreaDirectoryMax);
  entry->codePage = codePage;
  entry->mime = config.useMime;
  entry->uuencode = false;
  Assign(entry->boss, bossText, kAreaBossMax);
  AppendArea(ctx.areas, std::move(entry));
  Diag("# NovaArea=" + AreaIdentifier(ctx.areas.list.size()));
}

std::string ReverseDot(const GatewayConfig& config, const std::string& text) {
  Trace("ReverseDot ", text);
  std::string result = text;
  for (char& c : result) {
    if (c == config.dotCharacter) c = '.';
  }
  return result;
}

AreaLookup Area2Dir(const NlsState& nls, AreaTable& t, const GatewayConfig& config, const std::string& tag) {
  Trace("Area2Dir ", tag);
  AreaLookup result;
  if (t.list.empty()) return result;
  std::string search = tag;
  if (tag.empty()) {
    search = ReverseDot(config, config.badBoard);
    const AreaEntry& first = *t.list.front();
    AreaEntry& fallback = t.badBoardFallback;
    Assign(fallback.tag, search, kAreaTagMax);
    fallback.topic = first.topic;
    fallback.directory = first.directory;
    fallback.codePage = config.defaultCodePage;
    fallback.mime = config.useMime;
    fallback.uuencode = false;
    Assign(fallback.boss, config.mailExchangeAddress, kAreaBossMax);
    result.directory = first.directory;
    result.entry = &fallback;
  }
  UpdateIndex(nls, t);
  // FidoNet peers treat tags without regard to case; so does the table.
  const auto found = t.lastByTag.find(UpperText(nls, search));
  if (found != t.lastByTag.end()) {
    result.entry = t.list[found->second].get();
    result.directory = result.entry->directory;
  }
  return result;
}

}  // namespace vorlix
