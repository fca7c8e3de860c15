// The country and code page of the host: DOS_COUNTRY, else the locale, and the
// country records that DOS carries for the countries we know.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host_tables.h"

namespace vorlix::host {

namespace {

struct CountryData {
  int16_t code;
  uint16_t dateOrder;
  const char32_t* currency;  // as written, in Unicode
  const char* currencyFallback;  // bytes used when the code page lacks a letter of it
  char thousands;
  char decimal;
  char date;
  char time;
  uint8_t currencyFormat;
  uint8_t currencyDigits;
  uint8_t timeFormat;
  char list;
};

// Country 1 comes first: it is the record of every code we do not know.
const CountryData kCountries[] = {
    {1, 0, U"$", "$", ',', '.', '-', ':', 0, 2, 0, ','},
    {2, 2, U"$", "$", ' ', ',', '-', ':', 3, 2, 1, ';'},
    {7, 1, U"\u0440.", "r.", ' ', ',', '.', ':', 3, 2, 1, ';'},
    {31, 1, U"\u0192", "f", '.', ',', '-', ':', 2, 2, 1, ';'},
    {32, 1, U"BF", "BF", '.', ',', '/', ':', 2, 2, 1, ';'},
    {33, 1, U"F", "F", ' ', ',', '.', ':', 3, 2, 1, ';'},
    {34, 1, U"\u20A7", "Pts", '.', ',', '/', ':', 1, 0, 1, ';'},
    {36, 2, U"Ft", "Ft", ' ', ',', '.', ':', 3, 2, 1, ';'},
    {39, 1, U"L.", "L.", '.', ',', '/', '.', 0, 0, 1, ';'},
    {41, 1, U"Fr", "Fr", '\'', '.', '.', ':', 2, 2, 1, ';'},
    // Code pages without the c with caron keep the Latin 2 byte of the shared
    // record, as DOS does; the console alphabet choice for 850 relies on it.
    {42, 1, U"K\u010D", "K\x9F", ' ', ',', '.', ':', 3, 2, 1, ';'},
    {43, 1, U"S", "S", '.', ',', '.', ':', 0, 2, 1, ';'},
    {44, 1, U"\u00A3", "L", ',', '.', '/', ':', 0, 2, 1, ','},
    {45, 1, U"kr", "kr", '.', ',', '-', '.', 2, 2, 1, ';'},
    {46, 2, U"Kr", "Kr", ' ', ',', '-', '.', 3, 2, 1, ';'},
    {47, 1, U"Kr", "Kr", '.', ',', '.', ':', 2, 2, 1, ';'},
    {48, 2, U"Z\u0142", "Zl", '.', ',', '-', ':', 3, 2, 1, ';'},
    {49, 1, U"DM", "DM", '.', ',', '.', ':', 0, 2, 1, ';'},
};

struct Territory {
  const char* name;
  int16_t country;
};

const Territory kTerritories[] = {
    {"US", 1},  {"CA", 2},  {"NL", 31}, {"BE", 32}, {"FR", 33}, {"ES", 34}, {"HU", 36},
    {"IT", 39}, {"CH", 41}, {"CZ", 42}, {"SK", 42}, {"AT", 43}, {"GB", 44}, {"DK", 45},
    {"SE", 46}, {"NO", 47}, {"PL", 48}, {"DE", 49}, {"RU", 7},
};

const char* const kLatin2Languages[] = {"cs", "sk", "pl", "hu", "hr", "sl", "ro"};
const char* const kCyrillicLanguages[] = {"ru", "uk", "be", "bg"};
const char* const kWesternLanguages[] = {"ca", "cy", "da", "de", "en", "es", "eu", "fi", "fo", "fr",
                                         "fy", "ga", "gd", "gl", "is", "it", "lb", "nb", "nl", "nn",
                                         "no", "oc", "pt", "rm", "sv", "wa"};

const CountryData& DataOf(int16_t code) {
  for (const CountryData& data : kCountries) {
    if (data.code == code) return data;
  }
  return kCountries[0];
}

template <size_t N>
bool Listed(const char* const (&list)[N], std::string_view language) {
  for (const char* entry : list) {
    if (language == entry) return true;
  }
  return false;
}

// The byte of `codePage` for code point u; 0 when the code page lacks it.
uint8_t Encode(uint16_t codePage, char32_t u) {
  if (u < 128) return static_cast<uint8_t>(u);
  for (int c = 128; c < 256; ++c) {
    if (CodePageToUnicode(codePage, static_cast<uint8_t>(c)) == u) return static_cast<uint8_t>(c);
  }
  return 0;
}

void WriteCurrency(const CountryData& data, uint16_t codePage, uint8_t currency[5]) {
  std::memset(currency, 0, 5);
  size_t n = 0;
  for (const char32_t* p = data.currency; *p != 0 && n < 4; ++p, ++n) {
    uint8_t byte = Encode(codePage, *p);
    if (byte == 0) {
      std::memset(currency, 0, 5);
      std::memcpy(currency, data.currencyFallback, std::min<size_t>(4, std::strlen(data.currencyFallback)));
      return;
    }
    currency[n] = byte;
  }
}

// The code page DOS loads for a country named without one.
uint16_t DefaultCodePage(int16_t country) {
  switch (country) {
    case 1: return 437;
    case 7: return 866;
    case 36:
    case 42:
    case 48: return 852;
    default: return 850;
  }
}

// Digits only, 1 to 5 of them, within 1..limit; false otherwise.
bool ParseCode(std::string_view text, long limit, long* value) {
  if (text.empty() || text.size() > 5) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > limit) return false;
  *value = v;
  return true;
}

bool FromDosCountry(std::string_view text, CountrySetting* setting) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t comma = text.find(',');
  long country = 0;
  long codePage = 0;
  if (!ParseCode(text.substr(0, comma), 32767, &country)) return false;
  if (comma == std::string_view::npos) {
    codePage = DefaultCodePage(static_cast<int16_t>(country));
  } else if (!ParseCode(text.substr(comma + 1), 65535, &codePage)) {
    return false;
  }
  setting->codePage = static_cast<uint16_t>(codePage);
  setting->info = CountryRecord(static_cast<int16_t>(country), setting->codePage);
  return true;
}

void FromLocale(std::string_view locale, CountrySetting* setting) {
  locale = locale.substr(0, locale.find('@'));
  locale = locale.substr(0, locale.find('.'));
  size_t underscore = locale.find('_');
  std::string language(locale.substr(0, underscore));
  std::string territory(underscore == std::string_view::npos ? "" : locale.substr(underscore + 1));
  for (char& c : language) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (char& c : territory) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);

  int16_t country = 1;
  for (const Territory& t : kTerritories) {
    if (territory == t.name) country = t.country;
  }
  uint16_t codePage = 437;
  if (Listed(kLatin2Languages, language)) {
    codePage = 852;
  } else if (Listed(kCyrillicLanguages, language)) {
    codePage = 866;
  } else if (language == "en" && (territory.empty() || territory == "US")) {
    codePage = 437;
  } else if (Listed(kWesternLanguages, language)) {
    codePage = 850;
  }
  setting->codePage = codePage;
  setting->info = CountryRecord(country, codePage);
}

}  // namespace

CountryInfo CountryRecord(int16_t countryCode, uint16_t codePage) {
  const CountryData& data = DataOf(countryCode);
  CountryInfo info;
  info.countryCode = countryCode;
  info.dateOrder = data.dateOrder;
  WriteCurrency(data, codePage, info.currency);
  info.thousandsSeparator[0] = static_cast<uint8_t>(data.thousands);
  info.decimalSeparator[0] = static_cast<uint8_t>(data.decimal);
  info.dateSeparator[0] = static_cast<uint8_t>(data.date);
  info.timeSeparator[0] = static_cast<uint8_t>(data.time);
  info.currencyFormat = data.currencyFormat;
  info.currencyDigits = data.currencyDigits;
  info.timeFormat = data.timeFormat;
  info.listSeparator[0] = static_cast<uint8_t>(data.list);
  return info;
}

CountrySetting CountryFromEnvironment(bool (*getenv)(const std::string& name, std::string* value)) {
  CountrySetting setting;
  std::string value;
  // A malformed DOS_COUNTRY is passed over, as DOS passes over a bad COUNTRY line.
  if (getenv("DOS_COUNTRY", &value) && FromDosCountry(value, &setting)) return setting;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (getenv(name, &value) && !value.empty()) {
      FromLocale(value, &setting);
      return setting;
    }
  }
  setting.codePage = 437;
  setting.info = CountryRecord(1, 437);
  return setting;
}

}  // namespace vorlix::host
