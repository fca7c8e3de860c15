#include "config/aliases.h"

#include <memory>
#include <string_view>

#include "base/limits.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

void AddAlias(const NlsState& nls, AliasList& aliases, const std::string& fileLine) {
  std::string line = Cut(fileLine, kTextMax);
  std::string upper = RemoveSpaces(UpperText(nls, line));
  if (upper.empty() || upper[0] == '*' || upper[0] == ';' || upper[0] == '#') return;
  size_t upperEq = upper.find('=');
  if (upperEq == std::string::npos) return;
  AliasEntry entry;
  Assign(entry.fullName, Trim(std::string_view(line).substr(0, line.find('='))), kAliasFullNameMax);
  Assign(entry.userName, std::string_view(upper).substr(upperEq + 1), kAliasUserNameMax);
  aliases.push_back(std::move(entry));
}

}  // namespace

void ReadAliases(const NlsState& nls, const GatewayConfig& config, AliasList& aliases) {
  const std::string& file = config.aliasFile;
  if (file.empty()) return;
  std::unique_ptr<TextReader> reader;
  int code = OpenTextRead(file, &reader);
  if (code != kDosOk) {
    ShowOpenError(code, file);
    StopRun();
  }
  std::string line;
  int error = kDosOk;
  while (reader->ReadLine(&line, &error)) AddAlias(nls, aliases, line);
  // Resolving recipients against half a list would misdeliver mail.
  if (error != kDosOk) IoErrorStop(error);
  (void)reader->Close();  // everything was read: a close error changes nothing read
  if (!DiagnosticsOn()) return;
  Diag("# Alias:");
  for (const AliasEntry& a : aliases) Diag("#    " + a.fullName + "=" + a.userName);
  FlushOutput();
}

}  // namespace vorlix
