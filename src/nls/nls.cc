// Country settings, code page and keyboard layout, as DOS reports them.
#include "nls/nls.h"

#include <algorithm>

#include "base/limits.h"
#include "base/text.h"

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

uint16_t ActiveCodePage(const NlsState& nls) {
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
