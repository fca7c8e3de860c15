// Country settings, code page and keyboard layout, as DOS reports them.
#include "nls/nls.h"

#include <algorithm>

#include "base/limits.h"
#include "base/text.h"
#include "report/output.h"

namespace vorlix {

namespace {

constexpr int16_t kCountryQz = 999;

// What DOS older than 2.10 leaves us: no country call at all.
CountryInfo BuiltInCountryInfo() {
  CountryInfo info;
  info.countryCode = 0;
  info.dateOrder = 1;
  const uint8_t currency[5] = {'$', 0, 0, 0, 0};
  std::copy(currency, currency + 5, info.currency);
  info.thousandsSeparator[0] = ' ';
  info.thousandsSeparator[1] = 0;
  info.decimalSeparator[0] = '.';
  info.decimalSeparator[1] = 0;
  info.dateSeparator[0] = '-';
  info.dateSeparator[1] = 0;
  info.timeSeparator[0] = ':';
  info.timeSeparator[1] = 0;
  info.currencyFormat = 1;
  info.currencyDigits = 2;
  info.timeFormat = 1;
  info.hasCaseMap = false;
  info.listSeparator[0] = ';';
  info.listSeparator[1] = 0;
  std::fill(info.reserved, info.reserved + 10, 0);
  return info;
}

void SetDollar(uint8_t field[2]) {
  field[0] = '$';
  field[1] = 0;
}

// The bytes of a NUL-terminated field, at most `limit` of them.
std::string FieldText(const uint8_t* field, size_t limit) {
  std::string text;
  for (size_t i = 0; i < limit && field[i] != 0; ++i) text += static_cast<char>(field[i]);
  return text;
}

}  // namespace

// Process-wide, as the report floor's record is: the console form that the
// report applies to every console line, raised from any floor, reads the
// console table through a plain function, and the case tables are the
// national view of the DOS profile that the platform reads once for the
// process; nearly every text comparison of every floor goes through them.
NlsState& Nls() {
  static NlsState state;
  return state;
}

void ResetNls() {
  NlsState& nls = Nls();
  nls = NlsState{};
  for (int c = 0; c < 256; ++c) nls.consoleTable[c] = static_cast<uint8_t>(c);
  // Console lines are shown in the console's alphabet from now on.
  SetConsoleForm(ConsoleText);
}

bool DosVersionAtLeast(uint16_t version) {
  // DOS gives the major version in the low byte; the platform already swapped them.
  return Os().profile.dosVersion >= version;
}

CountryInfo ReadCountryInfo() {
  CountryInfo info = DosVersionAtLeast(0x020A) ? Os().profile.country : BuiltInCountryInfo();
  if (info.countryCode == kCountryQz) {
    const char qz[4] = {'Q', '.', 'Z', '.'};
    std::copy(qz, qz + 4, info.currency);
    SetDollar(info.thousandsSeparator);
    SetDollar(info.decimalSeparator);
    SetDollar(info.dateSeparator);
    SetDollar(info.timeSeparator);
    SetDollar(info.listSeparator);
  }
  return info;
}

int16_t DosCountryCode() { return ReadCountryInfo().countryCode; }

uint16_t ActiveCodePage() {
  NlsState& nls = Nls();
  if (nls.codePageCache == 0) nls.codePageCache = DosVersionAtLeast(0x031E) ? Os().profile.codePage : 437;
  return nls.codePageCache;
}

std::string KeyboardLayout() { return Cut(Os().profile.keyboard, kKeyboardLayoutMax); }

uint16_t DateOrder() { return ReadCountryInfo().dateOrder; }

bool Clock24Hour() { return (ReadCountryInfo().timeFormat & 1) != 0; }

std::string CurrencySymbol() { return FieldText(ReadCountryInfo().currency, kCurrencySymbolMax); }

std::string DateSeparator() { return FieldText(ReadCountryInfo().dateSeparator, kSeparatorMax); }

std::string TimeSeparator() { return FieldText(ReadCountryInfo().timeSeparator, kSeparatorMax); }

}  // namespace vorlix
