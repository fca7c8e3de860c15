// Standard output and input of the POSIX backend. Output is buffered in the
// process and leaves on FlushConsole, at the end of the run or when the buffer
// is full; a failed write is reported (101), never dropped.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <langinfo.h>
#include <unistd.h>

#include "platform/host_tables.h"
#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

namespace {

constexpr size_t kConsoleBufferLimit = 32768;

struct ConsoleState {
  bool probed = false;
  bool terminal = false;
  bool utf8 = false;
  std::string pending;
};
ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

// Asks the locale for its codeset without leaving the locale changed, so the
// C library's character classes stay those of the "C" locale everywhere else.
bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) utf8 = IsUtf8Codeset(::nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

void Probe() {
  ConsoleState& c = Console();
  if (c.probed) return;
  c.probed = true;
  c.terminal = ::isatty(STDOUT_FILENO) == 1;
  c.utf8 = LocaleIsUtf8();
}

DosError WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return ErrnoToDos(w < 0 ? errno : ENOSPC, IoStep::kWrite);
    done += static_cast<size_t>(w);
  }
  return kDosOk;
}

}  // namespace

bool IsUtf8Codeset(const std::string& codeset) {
  std::string folded = FoldName(codeset);
  return folded == "utf-8" || folded == "utf8";
}

std::string ConsoleBytes(const std::string& bytes, uint16_t codePage, bool utf8Locale, bool terminal) {
  std::string text = bytes;
  if (terminal) {
    for (char& c : text) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127) c = '?';
    }
  }
  return utf8Locale ? host::CodePageToUtf8(codePage, text) : text;
}

DosError ConsoleWrite(const std::string& bytes, bool endLine, uint16_t codePage) {
  Probe();
  ConsoleState& c = Console();
  c.pending += ConsoleBytes(bytes, codePage, c.utf8, c.terminal);
  if (endLine) c.pending += '\n';
  if (c.pending.size() < kConsoleBufferLimit) return kDosOk;
  return ConsoleFlush();
}

DosError ConsoleFlush() {
  ConsoleState& c = Console();
  if (c.pending.empty()) return kDosOk;
  std::string out;
  out.swap(c.pending);
  return WriteAll(out);
}

bool ConsoleReadLine(std::string* line) {
  (void)ConsoleFlush();  // a prompt shows before the program waits
  line->clear();
  char ch;
  bool any = false;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (ch == '\n') break;
    *line += ch;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace vorlix::posix
