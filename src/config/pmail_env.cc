#include "config/pmail_env.h"

#include <memory>
#include <string_view>

#include "base/hex_text.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "names/address.h"
#include "netware/netware.h"
#include "nls/nls.h"
#include "report/output.h"

namespace vorlix {

namespace {

constexpr uint64_t kGateBlockSize = 512;
constexpr uint64_t kGateNameOffset = 4;
constexpr long long kPmailCfgHeaderOffset = 0;
constexpr long long kPmailCfgTemplateOffset = 66;

// Calls `take(key, value)` for every "key = value" line of a Pegasus Mail
// ini file, spaces removed and the key upper-cased. False when the file
// cannot be opened.
template <typename Take>
bool ReadPmIni(const NlsState& nls, const RunState& run, const std::string& name, Take take) {
  std::unique_ptr<TextReader> reader;
  if (OpenTextRead(run.programDirectory + name, &reader) != kDosOk) return false;
  std::string line;
  int error = kDosOk;
  while (reader->ReadLine(&line, &error)) {
    std::string text = RemoveSpaces(Cut(line, kTextMax));
    if (text.empty() || text[0] == '[') continue;
    size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    take(UpperText(nls, std::string_view(text).substr(0, eq)), text.substr(eq + 1));
  }
  // Pegasus Mail's files are optional: what could not be read stays default.
  (void)reader->Close();  // everything was read: a close error changes nothing read
  return true;
}

std::string IniKey(const NlsState& nls, std::string_view name) { return UpperText(nls, RemoveSpaces(name)); }

// Appends `text` to `out` without letting it grow beyond `limit`.
void Append(std::string& out, std::string_view text, size_t limit) {
  if (out.size() < limit) out.append(text.substr(0, limit - out.size()));
}

std::string ChooseTemplate(const RunState& run, const std::string& templateText) {
  if (!templateText.empty()) return templateText;
  if (run.netWarePresent) return run.fileServerName + "\\sys:\\mail\\~B";
  std::string path = run.programDirectory + "pmail.cfg";
  Diag("# " + path);
  std::unique_ptr<ByteFile> file;
  if (Os().files().Open(path, OpenMode::kRead, &file) != kDosOk) return "C:\\pmail\\~8";
  if (DiagnosticsOn()) Diag("# pmail.cfg [1]=" + ReadZeroText(*file, kPmailCfgHeaderOffset));
  std::string chosen = ReadZeroText(*file, kPmailCfgTemplateOffset);
  Diag("# pmail.cfg [2]=" + chosen);
  (void)file->Close();  // everything was read: a close error changes nothing read
  return chosen;
}

}  // namespace

void ReadPmSystem(const NlsState& nls, const RunState& run, PmEnvironment& env) {
  env.staticNewMailPath.clear();
  env.newMailQueryProgram.clear();
  const std::string staticKey = IniKey(nls, "Static new mail directory path");
  const std::string queryKey = IniKey(nls, "Query program for new mail directory");
  ReadPmIni(nls, run, "pmsystem.ini", [&](const std::string& key, const std::string& value) {
    if (key == staticKey) Assign(env.staticNewMailPath, value, kStaticNewMailPathMax);
    if (key == queryKey) Assign(env.newMailQueryProgram, value, kQueryProgramMax);
  });
}

uint8_t ReadPmDefaults(const NlsState& nls, const RunState& run, PmEnvironment& env) {
  uint8_t margin = kPmDefaultRightMargin;
  const std::string marginKey = IniKey(nls, "Default right margin");
  ReadPmIni(nls, run, "pmdflts.ini", [&](const std::string& key, const std::string& value) {
    if (key != marginKey) return;
    long long n = ReadNumber(value);
    margin = (n < 0 || n > 255) ? kPmDefaultRightMargin : static_cast<uint8_t>(n);
  });
  env.defaultRightMargin = margin;
  return margin;
}

uint16_t FindGateway(const RunState& run, const GatewayConfig& config) {
  uint16_t found = 0;
  std::string path = run.programDirectory + "pmgate.sys";
  Diag("# " + path);
  std::unique_ptr<ByteFile> file;
  if (Os().files().Open(path, OpenMode::kRead, &file) != kDosOk) return 0;
  const std::string& wanted = config.gatewayName;
  for (uint32_t k = 1; k <= UINT16_MAX; ++k) {
    std::string name =
        Cut(ReadZeroText(*file, static_cast<long long>(kGateBlockSize * k + kGateNameOffset)), kGateBlockNameMax);
    Diag("#   gate " + NumberText(k) + " = " + name);
    if (name.empty()) break;
    if (name == wanted) found = static_cast<uint16_t>(k);
  }
  (void)file->Close();  // everything was read: a close error changes nothing read
  return found;
}

std::string ExpandNewMailPath(const NlsState& nls, const RunState& run, const std::string& templateText,
                              const std::string& userName, uint32_t userId) {
  std::string t = Cut(UpperText(nls, ChooseTemplate(run, templateText)), kTemplateMax);
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '~') {
      Append(out, std::string_view(&t[i], 1), kTemplateMax);
      continue;
    }
    if (++i >= t.size()) break;
    char c = t[i];
    if (c == '8' || c == 'N') {
      Append(out, userName, kTemplateMax);
    } else if (c == 'B') {
      Append(out, HexLongShort(userId), kTemplateMax);
    } else if (c == '~') {
      Append(out, "~", kTemplateMax);
    } else if (c == '%') {
      size_t end = t.find('%', i + 1);
      if (end == std::string::npos) end = t.size();
      std::string value;
      if (!Os().host().GetEnv(t.substr(i + 1, end - i - 1), &value)) value.clear();
      Append(out, value, kTemplateMax);
      i = end;
    }
  }
  return out;
}

void ZjistiNbServer(const RunState& run) {
  const std::string& root = run.noticeboardRoot;
  Trace("ZjistiNbServer ", root);
  std::string canonical = CanonicalPath(root);
  std::string server;
  if (!canonical.empty() && canonical[0] == '\\') {
    canonical.erase(0, 2);
    server = canonical.substr(0, canonical.find('\\'));
  }
  if (DiagnosticsOn()) {
    Diag("# NB: " + root + ";" + canonical + ";" + server);
    FlushOutput();
  }
}

std::string ReadZeroText(ByteFile& file, long long offset) {
  if (offset >= 0 && file.Seek(static_cast<uint64_t>(offset)) != kDosOk) return "";
  char buffer[kZeroTextRead];
  size_t got = 0;
  if (file.Read(buffer, sizeof buffer, &got) != kDosOk) return "";
  std::string_view text(buffer, got);
  return Cut(text.substr(0, text.find('\0')), kZeroTextMax);
}

}  // namespace vorlix
