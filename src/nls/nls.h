// Country, code page and national case conversion; alphabets and the console
// transliteration; date and time texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

// --- country, code page, case
bool DosVersionAtLeast(uint16_t version);  // 2.10 = 0x020A, 3.30 = 0x031E
CountryInfo ReadCountryInfo();              // fetched anew each time, 999 rule applied
int16_t DosCountryCode();
struct NlsState;
uint16_t ActiveCodePage(const NlsState& nls);  // cached after the first call
std::string KeyboardLayout();
uint16_t DateOrder();
bool Clock24Hour();
std::string CurrencySymbol();
std::string DateSeparator();
std::string TimeSeparator();
int GetNationalTable(const NlsState& nls, int id, uint8_t table[256], int16_t placement);

std::string UpperText(const NlsState& nls, std::string_view s);
std::string LowerText(const NlsState& nls, std::string_view s);
char LowerChar(const NlsState& nls, char c);
std::string ConsoleText(const NlsState& nls, std::string_view s);
// The report's console form for console lines in the alphabet of `nls`,
// which must outlive its use (SetConsoleForm).
ConsoleForm ConsoleFormOf(const NlsState& nls);

// --- alphabets
enum Alphabet : int { kAlphabetNone = 0, kAlphabetAscii = 1, kAlphabetPc = 2, kAlphabetKamenicky = 3, kAlphabetLatin2 = 4 };
std::string AlphabetSetting();
int CodePageAlphabet(uint16_t codePage);
int ConsoleAlphabetNow(const NlsState& nls);
int SetSourceAlphabet(NlsState& nls, int alphabet);  // returns the previous one
void SelectSourceAlphabet(NlsState& nls, std::string_view sample);

// --- date and time texts
extern const std::array<const char*, 12> MonthNames;  // "Jan".."Dec"
std::string DateText(uint16_t year, uint16_t month, uint16_t day, uint16_t modulus);
std::string DateText4(uint16_t year, uint16_t month, uint16_t day);
std::string TimeText(uint16_t hour, uint16_t minute, uint16_t second);
// "05 Mar 1995 07:04:09" for now (the log's time stamps).
std::string LogStampText();

constexpr std::array<uint8_t, 256> IdentityTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  return table;
}

// State of this subsystem, one per run context. The code page and the case
// tables are read from the DOS profile on first use; being caches, they fill
// in through a const view.
struct NlsState {
  mutable uint16_t codePageCache = 0;
  mutable std::array<uint8_t, 256> upperTable{};
  mutable bool upperBuilt = false;
  mutable std::array<uint8_t, 256> lowerTable{};
  mutable bool lowerBuilt = false;
  std::array<uint8_t, 256> consoleTable = IdentityTable();
  int sourceAlphabet = 0;
  int consoleAlphabet = 0;
};

}  // namespace vorlix
