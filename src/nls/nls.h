// Country, code page and national case conversion; alphabets and the console
// transliteration; date and time texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vorlix {

// --- country, code page, case
bool DosVersionAtLeast(uint16_t version);  // 2.10 = 0x020A, 3.30 = 0x031E
CountryInfo ReadCountryInfo();              // fetched anew each time, 999 rule applied
int16_t DosCountryCode();
uint16_t ActiveCodePage();                  // cached after the first call
std::string KeyboardLayout();
uint16_t DateOrder();
bool Clock24Hour();
std::string CurrencySymbol();
std::string DateSeparator();
std::string TimeSeparator();
int GetNationalTable(int id, uint8_t table[256], int16_t placement);

std::string UpperText(std::string_view s);
std::string LowerText(std::string_view s);
char LowerChar(char c);
std::string ConsoleText(std::string_view s);

// --- alphabets
enum Alphabet : int { kAlphabetNone = 0, kAlphabetAscii = 1, kAlphabetPc = 2, kAlphabetKamenicky = 3, kAlphabetLatin2 = 4 };
std::string AlphabetSetting();
int CodePageAlphabet(uint16_t codePage);
int ConsoleAlphabetNow();
int SetSourceAlphabet(int alphabet);  // returns the previous one
void SelectSourceAlphabet(std::string_view sample);

// --- date and time texts
extern const std::array<const char*, 12> MonthNames;  // "Jan".."Dec"
std::string DateText(uint16_t year, uint16_t month, uint16_t day, uint16_t modulus);
std::string DateText4(uint16_t year, uint16_t month, uint16_t day);
std::string TimeText(uint16_t hour, uint16_t minute, uint16_t second);
// "05 Mar 1995 07:04:09" for now (the log's time stamps).
std::string LogStampText();

// State of this subsystem, built fresh by ResetNls(), which also makes
// ConsoleText the console form of the report floor's console lines.
struct NlsState {
  uint16_t codePageCache = 0;
  std::array<uint8_t, 256> upperTable{};
  bool upperBuilt = false;
  std::array<uint8_t, 256> lowerTable{};
  bool lowerBuilt = false;
  std::array<uint8_t, 256> consoleTable{};  // identity after ResetNls()
  int sourceAlphabet = 0;
  int consoleAlphabet = 0;
};
NlsState& Nls();
void ResetNls();

}  // namespace vorlix
