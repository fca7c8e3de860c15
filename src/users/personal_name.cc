// The written form of personal names.
#include "users/personal_name.h"

#include "nls/nls.h"

namespace vorlix {

namespace {

// Academic titles that the word rule of CapitalizeName would spoil.
const char* const kTitles[] = {"RNDr", "JUDr", "PhDr", "MUDr", "MVDr", "PC"};

}  // namespace

void FixTitle(const NlsState& nls, std::string_view title, std::string& text) {
  if (title.empty()) return;
  std::string form = ConsoleText(nls, UpperText(nls, title.substr(0, 1)) + LowerText(nls, title.substr(1)));
  size_t at = text.find(form);
  if (at != std::string::npos) text.replace(at, title.size(), title);
}

std::string CapitalizeName(const NlsState& nls, std::string_view name) {
  if (name.empty()) return "";
  // The name is written in the code page's alphabet, whatever the program's
  // own texts use at the moment.
  // A copy of the state takes that alphabet, so the program's stays as it is.
  NlsState inCodePage = nls;
  SetSourceAlphabet(inCodePage, CodePageAlphabet(ActiveCodePage(nls)));
  std::string t = ConsoleText(inCodePage, name);

  t = UpperText(nls, t);
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i - 1] != ' ') t[i] = LowerChar(nls, t[i]);
  }
  for (const char* title : kTitles) FixTitle(nls, title, t);
  return t;
}

}  // namespace vorlix
