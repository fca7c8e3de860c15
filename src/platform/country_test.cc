// Country and code page from DOS_COUNTRY and the locale, and the built-in records.
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "platform/host_tables.h"

namespace vorlix::host {
namespace {

std::map<std::string, std::string> environment;

bool FromMap(const std::string& name, std::string* value) {
  auto it = environment.find(name);
  if (it == environment.end()) return false;
  *value = it->second;
  return true;
}

std::string Field(const uint8_t* field, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && field[i] != 0; ++i) text += static_cast<char>(field[i]);
  return text;
}

TEST(CountryFromEnvironment, DosCountryThenLocale) {
  static const struct {
    const char* dosCountry;  // nullptr: not set
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    int country;
    int codePage;
  } cases[] = {
      {"042,852", nullptr, nullptr, "en_US.UTF-8", 42, 852},
      {"42,895", nullptr, nullptr, nullptr, 42, 895},
      {"049", nullptr, nullptr, nullptr, 49, 850},
      {"7", nullptr, nullptr, nullptr, 7, 866},
      {"999,437", nullptr, nullptr, nullptr, 999, 437},
      {"abc", nullptr, nullptr, "de_DE.UTF-8", 49, 850},
      {"42,0", nullptr, nullptr, "de_AT", 43, 850},
      {"", nullptr, nullptr, "pl_PL.ISO-8859-2", 48, 852},
      {nullptr, "", "cs_CZ.UTF-8", "en_US.UTF-8", 42, 852},
      {nullptr, "sk_SK", "cs_CZ.UTF-8", nullptr, 42, 852},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", 1, 437},
      {nullptr, nullptr, nullptr, "en_GB.UTF-8", 44, 850},
      {nullptr, nullptr, nullptr, "fr_CA.UTF-8@euro", 2, 850},
      {nullptr, nullptr, nullptr, "ru_RU.KOI8-R", 7, 866},
      {nullptr, nullptr, nullptr, "hu_HU", 36, 852},
      {nullptr, nullptr, nullptr, "C.UTF-8", 1, 437},
      {nullptr, nullptr, nullptr, "POSIX", 1, 437},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", 1, 437},
      {nullptr, nullptr, nullptr, nullptr, 1, 437},
  };
  for (const auto& c : cases) {
    environment.clear();
    if (c.dosCountry) environment["DOS_COUNTRY"] = c.dosCountry;
    if (c.lcAll) environment["LC_ALL"] = c.lcAll;
    if (c.lcCtype) environment["LC_CTYPE"] = c.lcCtype;
    if (c.lang) environment["LANG"] = c.lang;
    CountrySetting setting = CountryFromEnvironment(FromMap);
    std::string label = std::string(c.dosCountry ? c.dosCountry : "-") + " " + (c.lang ? c.lang : "-");
    EXPECT_EQ(setting.info.countryCode, c.country) << label;
    EXPECT_EQ(setting.codePage, c.codePage) << label;
  }
}

TEST(CountryRecord, BuiltInRecords) {
  static const struct {
    int country;
    int codePage;
    int dateOrder;
    const char* currency;
    const char* dateSeparator;
    bool clock24;
  } cases[] = {
      {1, 437, 0, "$", "-", false},
      {42, 852, 1, "K\x9F", ".", true},
      {42, 895, 1, "K\x87", ".", true},
      {42, 850, 1, "K\x9F", ".", true},
      {44, 850, 1, "\x9C", "/", true},
      {44, 852, 1, "L", "/", true},
      {7, 866, 1, "\xE0.", ".", true},
      {48, 852, 2, "Z\x88", "-", true},
      {36, 852, 2, "Ft", ".", true},
      {81, 437, 0, "$", "-", false},  // unknown: the record of country 1
  };
  for (const auto& c : cases) {
    CountryInfo info = CountryRecord(static_cast<int16_t>(c.country), static_cast<uint16_t>(c.codePage));
    std::string label = std::to_string(c.country) + "/" + std::to_string(c.codePage);
    EXPECT_EQ(info.countryCode, c.country) << label;
    EXPECT_EQ(info.dateOrder, c.dateOrder) << label;
    EXPECT_EQ(Field(info.currency, 5), c.currency) << label;
    EXPECT_EQ(Field(info.dateSeparator, 2), c.dateSeparator) << label;
    EXPECT_EQ((info.timeFormat & 1) != 0, c.clock24) << label;
    EXPECT_EQ(info.currency[4], 0) << label;
  }
}

}  // namespace
}  // namespace vorlix::host
