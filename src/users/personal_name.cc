// The written form of personal names.
#include "users/personal_name.h"

#include "nls/nls.h"

namespace vorlix {

namespace {

// Academic titles that the word rule of CapitalizeName would spoil.
const char* const kTitles[] = {"RNDr", "JUDr", "PhDr", "MUDr", "MVDr", "PC"};

}  // namespace

void FixTitle(std::string_view title, std::string& text) {
  if (title.empty()) return;
  std::string form = ConsoleText(UpperText(title.substr(0, 1)) + LowerText(title.substr(1)));
  size_t at = text.find(form);
  if (at != std::string::npos) text.replace(at, title.size(), title);
}

std::string CapitalizeName(std::string_view name) {
  if (name.empty()) return "";
  // The name is written in the code page's alphabet, whatever the program's
  // own texts use at the moment.
  int previous = SetSourceAlphabet(CodePageAlphabet(ActiveCodePage()));
  std::string t = ConsoleText(name);
  SetSourceAlphabet(previous);

  t = UpperText(t);
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i - 1] != ' ') t[i] = LowerChar(t[i]);
  }
  for (const char* title : kTitles) FixTitle(title, t);
  return t;
}

}  // namespace vorlix
