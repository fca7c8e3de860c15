// Building the area table: the tree, then the areas file, then the AREA lines
// of the configuration.
#include <memory>
#include <string>

#include "areas/areas.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "names/address.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

// A setting that an AREA line may leave out.
struct Given {
  bool given = false;
  bool value = false;
};

struct AreaLine {
  std::string tag;
  std::string topic;
  std::string boss;
  uint16_t codePage = 0;  // 0: not given
  Given mime;
  Given uudecode;
};

// Tabs and commas become spaces, runs of spaces shrink to one, and no space
// stays on either side of "=".
std::string NormaliseAreaLine(const std::string& line) {
  std::string s = line;
  for (char& c : s) {
    if (c == '\t' || c == ',') c = ' ';
  }
  std::string shrunk;
  for (char c : s) {
    if (c == ' ' && !shrunk.empty() && (shrunk.back() == ' ' || shrunk.back() == '=')) continue;
    shrunk += c;
  }
  std::string result;
  for (char c : shrunk) {
    if (c == '=') {
      while (!result.empty() && result.back() == ' ') result.pop_back();
    }
    result += c;
  }
  return result;
}

void TakeFlag(const std::string& value, Given* flag) {
  if (value.empty()) return;
  if (value[0] == 'Y') *flag = {true, true};
  if (value[0] == 'N') *flag = {true, false};
}

// Applies one key=value pair; false when the key is none of the known ones.
bool TakePair(const std::string& key, const std::string& value, AreaLine* a) {
  if (key == "AREA") {
    Assign(a->tag, value, kAreaTagMax);
  } else if (key == "CP" || key == "CPAGE" || key == "CODEPAGE") {
    // A code page that is no number, or does not fit, counts as not given.
    bool ok = false;
    const long long n = ReadNumber(value, &ok);
    a->codePage = ok && n > 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
  } else if (key == "MIME") {
    TakeFlag(value, &a->mime);
  } else if (key == "UU" || key == "UUENCODE" || key == "UUDECODE") {
    TakeFlag(value, &a->uudecode);
  } else if (key == "PATH" || key == "TOPIC") {
    Assign(a->topic, value, kAreaTopicMax);
  } else if (key == "BOSS") {
    Assign(a->boss, value, kAreaBossMax);
  } else {
    return false;
  }
  return true;
}

void ApplyToExisting(const AreaLine& a, AreaEntry* entry) {
  if (a.codePage != 0) entry->codePage = a.codePage;
  if (a.mime.given) entry->mime = a.mime.value;
  if (a.uudecode.given) entry->uuencode = a.uudecode.value;
  if (!a.boss.empty()) entry->boss = a.boss;
}

void AppendNew(AreaContext& ctx, const AreaLine& a) {
  const GatewayConfig& config = ctx.config;
  auto entry = std::make_unique<AreaEntry>();
  entry->tag = a.tag;
  entry->topic = a.topic;
  entry->codePage = a.codePage != 0 ? a.codePage : config.defaultCodePage;
  entry->mime = a.mime.given ? a.mime.value : config.useMime;
  entry->uuencode = a.uudecode.given && a.uudecode.value;
  entry->boss = a.boss;
  AppendArea(ctx.areas, std::move(entry));
  Diag("# NovaArea=" + AreaIdentifier(ctx.areas.list.size()));
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void ShowAreaList(AreaContext& ctx) {
  if (!DiagnosticsOn()) return;
  WriteOutputLine("# AreaList:");
  FlushOutput();
  const auto& list = ctx.areas.list;
  for (size_t i = 0; i < list.size(); ++i) {
    const AreaEntry& a = *list[i];
    WriteOutputLine("# " + RightAligned(a.tag, kAreaTagMax) + RightAligned(NumberText(a.codePage), 4) +
                    (a.mime ? " Y" : " N") + (a.uuencode ? " Y" : " N"));
    WriteOutputLine("#   " + a.topic);
    WriteOutputLine("#      " + a.directory);
    FlushOutput();
    WriteOutputLine("# next=" + AreaIdentifier(i + 1 < list.size() ? i + 2 : 0));
  }
  FlushOutput();
}

}  // namespace

void DekodujArea(AreaContext& ctx, const std::string& line) {
  Trace("DekodujArea ", line);
  std::string s = NormaliseAreaLine(Cut(line, kAreaLineMax));
  Diag("# procesing {" + s + "}");
  AreaLine a;
  int pairs = 0;
  int known = 0;
  for (size_t e = s.find('='); e != std::string::npos; e = s.find('=')) {
    const size_t b = s.find(' ');
    const std::string key = UpperText(ctx.nls, Cut(std::string_view(s).substr(0, e), kAreaKeyMax));
    // A space before the "=" ends this pair with an empty value; the text up
    // to it is dropped and the rest counts as the next pair.
    const std::string value = UpperText(
        ctx.nls, b != std::string::npos && b < e ? std::string_view() : std::string_view(s).substr(e + 1, b - e - 1));
    ++pairs;
    if (TakePair(key, value, &a)) ++known;
    s.erase(0, b == std::string::npos ? s.size() : b + 1);
  }
  if (known != pairs) ShowError(MessageText(35) + s);
  if (a.tag.empty()) {
    ShowError(MessageText(35) + s);
    return;
  }
  if (a.uudecode.given && a.uudecode.value) a.mime = {true, false};
  const AreaLookup existing = Area2Dir(ctx.nls, ctx.areas, ctx.config, a.tag);
  if (!existing.directory.empty()) {
    ApplyToExisting(a, existing.entry);
    return;
  }
  AppendNew(ctx, a);
}

void CtiAreas(AreaContext& ctx) {
  Trace("CtiAreas ");
  const std::string& file = ctx.config.areasFile;
  if (file.empty()) return;
  std::unique_ptr<TextReader> reader;
  const int error = OpenTextRead(file, &reader);
  Diag("# " + file + " IOresult=" + NumberText(error));
  if (error != kDosOk) {
    ShowOpenError(error, file);
    return;
  }
  std::string raw;
  int readError = kDosOk;
  while (reader->ReadLine(&raw, &readError)) {
    const std::string line = Trim(Cut(raw, kAreaLineMax));
    Diag("# {" + line + "}");
    if (line.empty() || line[0] == '*' || line[0] == ';' || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (UpperText(ctx.nls, std::string_view(line).substr(0, eq)) == "AREA") DekodujArea(ctx, line);
  }
  // Half an area table would file the other areas' echomail as bad messages.
  if (readError != kDosOk) IoErrorStop(readError);
  (void)reader->Close();  // everything was read: a close error changes nothing read
}

void InicializujAreas(AreaContext& ctx) {
  Trace("InicializujAreas ");
  AreaTable& t = ctx.areas;
  t.rootPrefix.clear();
  ZjistiStrom(ctx, ctx.run.noticeboardRoot, "");
  // Nothing read ahead for the walk is left for later, when files change.
  Os().files().ReadAhead({});
  Os().files().ListAhead({});
  if (ctx.run.noticeboardsMissing) return;
  CtiAreas(ctx);
  GatewayConfig& config = ctx.config;
  for (const std::string& line : config.areaLines) DekodujArea(ctx, line);
  config.areaLines.clear();
  const std::string badName = Cut(ReverseDot(ctx.config, config.badBoard), kBadBoardMax);
  const AreaLookup bad = Area2Dir(ctx.nls, ctx.areas, ctx.config, badName);
  if (t.list.empty()) {
    ctx.run.noticeboardsMissing = true;
  } else {
    if (bad.directory.empty()) ReportError(MessageText(36) + "Board for bad messages=" + config.badBoard);
    if (DiagnosticsOn()) {
      WriteOutputLine("# BadBoard=" + bad.directory);
      FlushOutput();
    }
  }
  ShowAreaList(ctx);
  Trace("/InicializujAreas ");
}

}  // namespace vorlix
