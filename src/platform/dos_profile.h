// What DOS tells about itself: country, code page, keyboard and version, read
// once when the platform starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlix {

// The country-information record of DOS function 38h, with the country code.
struct CountryInfo {
  int16_t countryCode = 0;
  uint16_t dateOrder = 1;  // 0 = M-D-Y, 1 = D-M-Y, 2 = Y-M-D
  uint8_t currency[5] = {'$', 0, 0, 0, 0};
  uint8_t thousandsSeparator[2] = {' ', 0};
  uint8_t decimalSeparator[2] = {'.', 0};
  uint8_t dateSeparator[2] = {'-', 0};
  uint8_t timeSeparator[2] = {':', 0};
  uint8_t currencyFormat = 1;
  uint8_t currencyDigits = 2;
  uint8_t timeFormat = 1;  // bit 0 set = 24-hour clock
  bool hasCaseMap = false;  // the case-map routine of DOS older than 3.30
  uint8_t listSeparator[2] = {';', 0};
  uint8_t reserved[10] = {};
};

// Bytes 128..255 as the case-map routine of the country record maps them.
using CaseMapTable = std::array<uint8_t, 128>;
// The routine of every host: each byte stays as it is.
CaseMapTable IdentityCaseMap();

struct DosProfile {
  uint16_t dosVersion = 0x0616;  // major * 256 + minor: 6.22
  CountryInfo country;
  uint16_t codePage = 437;  // the active code page
  std::string keyboard;     // two-letter layout of the keyboard driver, "" when none
  CaseMapTable caseMap = IdentityCaseMap();
};

// The 128 upper-case entries for bytes 128..255 of a code page (DOS 65h,
// id 2); false for a code page without a national table.
bool DosUpperCaseTable(uint16_t codePage, uint8_t table[128]);

}  // namespace vorlix
