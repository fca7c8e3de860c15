// Code page tables of the host: Unicode values and national upper case.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host_tables.h"

namespace vorlix::host {

// Defined in codepages_tables.cc (generated).
extern const uint16_t kUnicode437[128];
extern const uint8_t kUpper437[128];
extern const uint16_t kUnicode850[128];
extern const uint8_t kUpper850[128];
extern const uint16_t kUnicode852[128];
extern const uint8_t kUpper852[128];
extern const uint16_t kUnicode866[128];
extern const uint8_t kUpper866[128];
extern const uint16_t kUnicode895[128];
extern const uint8_t kUpper895[128];

namespace {

struct CodePageTables {
  const uint16_t* unicode;
  const uint8_t* upper;
};

// Null tables for a code page that has none.
CodePageTables TablesOf(uint16_t codePage) {
  switch (codePage) {
    case 437: return {kUnicode437, kUpper437};
    case 850: return {kUnicode850, kUpper850};
    case 852: return {kUnicode852, kUpper852};
    case 866: return {kUnicode866, kUpper866};
    case 867:
    case 895: return {kUnicode895, kUpper895};
    default: return {nullptr, nullptr};
  }
}

void AppendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

bool UpperCaseTable(uint16_t codePage, uint8_t table[128]) {
  CodePageTables tables = TablesOf(codePage);
  if (tables.upper == nullptr) return false;
  std::memcpy(table, tables.upper, 128);
  return true;
}

uint32_t CodePageToUnicode(uint16_t codePage, uint8_t c) {
  if (c < 128) return c;
  CodePageTables tables = TablesOf(codePage);
  return tables.unicode == nullptr ? 0 : tables.unicode[c - 128];
}

std::string CodePageToUtf8(uint16_t codePage, std::string_view bytes) {
  CodePageTables tables = TablesOf(codePage);
  if (tables.unicode == nullptr) tables = TablesOf(437);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    uint8_t c = static_cast<uint8_t>(ch);
    AppendUtf8(out, c < 128 ? c : tables.unicode[c - 128]);
  }
  return out;
}

}  // namespace vorlix::host
