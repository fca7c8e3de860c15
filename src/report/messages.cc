// The numbered console texts.
#include <array>
#include <string>

#include "base/limits.h"
#include "base/text.h"
#include "report/output.h"

namespace vorlix {

const char kVersionText[] = "0.21\xE1";

namespace {

constexpr int kMessageCount = 37;

// One block per language; entries in the program's own alphabet (code page
// 852), each at most kMessageEntryMax bytes.
const std::array<std::array<const char*, kMessageCount>, 1> kMessageTable = {{{
    "Usage:     VORLIX [options]",
    " Options:",
    "   SCAN              Scan noticeboards for outgoing Echomail messages.",
    "   TOSS              Incorporate new messages into noticeboards.",
    "   NETMAIL file      Process netmail message",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",  // 6 to 20
    "   Exit code: 0 done, 99 errors reported, 200 help, else DOS I/O error.",
    " ",
    " ",
    "FIDO tosser and scanner for Pegasus Mail",
    "Working for address #",
    "Comes with NO WARRANTY.",
    "Not initialized (VORLIX.INI not found)",
    "+++ Illegal Username",
    "New mail from ~f: \"~s\"",
    "+++ Function is in this configuration not supported: ",
    "+++ Open error #, file=#",
    "Noticeboards not defined.",
    "+++ SUPERVISOR account not found. ",
    "+++ Illegal option: ",
    "+++ Illegal configuration key: ",
    "+++ Illegal configuration value: ",
    " ",
}}};

}  // namespace

const std::string& MessageText(int n) {
  // Built once, so callers may keep the reference for the whole run.
  static const auto texts = [] {
    std::array<std::array<std::string, kMessageCount>, kMessageTable.size()> t;
    for (size_t block = 0; block < kMessageTable.size(); ++block) {
      for (int i = 0; i < kMessageCount; ++i) t[block][i] = kMessageTable[block][i];
    }
    return t;
  }();
  if (n < 1 || n > kMessageCount) InternalError("MessageText " + NumberText(n));
  size_t block = static_cast<size_t>(MessageLanguage()) - 1;
  if (block >= texts.size()) block = 0;
  return texts[block][static_cast<size_t>(n - 1)];
}

std::string ReplaceMark(const std::string& text, const std::string& value) {
  size_t mark = text.find('#');
  if (mark == std::string::npos) return text;
  return Cut(text.substr(0, mark) + value + text.substr(mark + 1), kTextMax);
}

void ShowOpenError(int code, const std::string& file) {
  ShowError(ReplaceMark(ReplaceMark(MessageText(31), NumberText(code)), file));
}

}  // namespace vorlix
