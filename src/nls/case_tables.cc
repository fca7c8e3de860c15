// National upper- and lower-case tables and the three text conversions.
#include <algorithm>

#include "nls/nls.h"

namespace vorlix {

namespace {

constexpr int kUpperCaseTableId = 2;
constexpr int kDosTableLength = 128;  // DOS's upper-case table covers bytes 128..255

// Makes `table` (and UpperTable) the national upper-case map.
void BuildUpperTable(const NlsState& nls, uint8_t table[256]) {
  GetNationalTable(nls, kUpperCaseTableId, table, 128);
  std::copy(table, table + 256, nls.upperTable.begin());
  nls.upperBuilt = true;
}

void BuildLowerTable(const NlsState& nls) {
  uint8_t* lower = nls.lowerTable.data();
  BuildUpperTable(nls, lower);
  // Downward, so that of several letters sharing one capital the lowest code wins.
  for (int n = 255; n >= 33; --n) {
    uint8_t u = nls.upperTable[n];
    if (u > 32 && u != n) {
      lower[lower[n]] = static_cast<uint8_t>(n);
      lower[n] = static_cast<uint8_t>(n);
    }
  }
  nls.lowerBuilt = true;
}

std::string MapBytes(std::string_view s, const std::array<uint8_t, 256>& table) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace

int GetNationalTable(const NlsState& nls, int id, uint8_t table[256], int16_t placement) {
  CountryInfo info = ReadCountryInfo();
  if (info.countryCode == 999) {
    std::fill(table, table + 256, '$');
    return 0;
  }
  int skip = placement < 0 ? -placement : 0;
  int start = placement > 0 ? placement : 0;
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);

  if (!DosVersionAtLeast(0x031E)) {
    // The built-in record of DOS older than 2.10 has no case-map routine:
    // bytes 128..255 keep the pre-fill.
    if (!info.hasCaseMap) return 0;
    for (int c = 128; c < 256; ++c) table[c] = Os().profile.caseMap[static_cast<size_t>(c - 128)];
    return 128;
  }
  // The platform serves only the upper-case table; any other id is answered
  // as DOS answers with a different table.
  uint8_t data[kDosTableLength];
  if (id != kUpperCaseTableId || !DosUpperCaseTable(ActiveCodePage(nls), data)) return 0;
  int count = kDosTableLength - skip;
  count = std::min(count, 256 - start);
  if (count <= 0) return 0;
  std::copy(data + skip, data + skip + count, table + start);
  return count;
}

std::string UpperText(const NlsState& nls, std::string_view s) {
  if (!nls.upperBuilt) {
    uint8_t table[256];
    BuildUpperTable(nls, table);
  }
  return MapBytes(s, nls.upperTable);
}

std::string LowerText(const NlsState& nls, std::string_view s) {
  if (!nls.lowerBuilt) BuildLowerTable(nls);
  return MapBytes(s, nls.lowerTable);
}

char LowerChar(const NlsState& nls, char c) { return LowerText(nls, std::string_view(&c, 1))[0]; }

std::string ConsoleText(const NlsState& nls, std::string_view s) { return MapBytes(s, nls.consoleTable); }

ConsoleForm ConsoleFormOf(const NlsState& nls) {
  return [&nls](std::string_view text) { return ConsoleText(nls, text); };
}

}  // namespace vorlix
