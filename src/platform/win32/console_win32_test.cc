// The console and the country of the system: text for a console, bytes for
// redirected output, DOS_COUNTRY before the locale.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/win32_backend.h"

namespace vorlix {
namespace {

TEST(Win32Console, ConsoleTextComesFromTheActiveCodePage) {
  static const struct {
    const char* bytes;
    uint16_t codePage;
    const wchar_t* text;
  } cases[] = {
      {"Novak", 437, L"Novak"},
      {"\x9f\xa7", 852, L"\u010d\u017e"},                      // c and z with caron
      {"\x82\xc9\xcd\xbb", 437, L"\u00e9\u2554\u2550\u2557"},  // e acute and a box corner
      {"\xa0\xe0", 866, L"\u0430\u0440"},                      // Cyrillic a and er
      {"\x1b[2J\x07\x7f"
       "ok",
       850, L"?[2J??ok"},         // no escape reaches the console
      {"\xe9", 1252, L"\u00e9"},  // a code page of the system
  };
  for (const auto& c : cases) EXPECT_EQ(win32::ConsoleText(c.bytes, c.codePage), c.text) << c.bytes;
}

TEST(Win32Console, RedirectedOutputGetsTheBytesAsTheyAre) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_EQ(win32::ConsoleFlush(), kDosOk);
  ::SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  win32::ForgetConsole();
  EXPECT_EQ(win32::ConsoleWrite("\x9f\x1b[1m", true, 852), kDosOk);
  EXPECT_EQ(win32::ConsoleWrite("second", false, 437), kDosOk);
  EXPECT_EQ(win32::ConsoleFlush(), kDosOk);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  win32::ForgetConsole();
  ::CloseHandle(writeEnd);
  char bytes[64];
  DWORD got = 0;
  ASSERT_TRUE(::ReadFile(readEnd, bytes, sizeof bytes, &got, nullptr));
  ::CloseHandle(readEnd);
  EXPECT_EQ(std::string(bytes, got), "\x9f\x1b[1m\nsecond");
}

TEST(Win32Country, DosCountryBeforeTheLocaleOfTheSystem) {
  static const struct {
    const char* dosCountry;  // nullptr: not set
    const char* locale;
    uint16_t oem;
    int country;
    uint16_t codePage;
  } cases[] = {
      {nullptr, "cs-CZ", 852, 42, 852},     {nullptr, "de-DE", 850, 49, 850},  {nullptr, "en-US", 437, 1, 437},
      {nullptr, "sr-Latn-RS", 852, 1, 852},  // a country without a record of its own
      {nullptr, "", 437, 1, 437},           {"49,850", "cs-CZ", 852, 49, 850}, {"42", "en-US", 437, 42, 852},
      {"bad", "de-DE", 850, 49, 850},  // passed over, as DOS passes over a bad COUNTRY line
  };
  for (const auto& c : cases) {
    const char* dosCountry = c.dosCountry;
    host::EnvLookup env = [dosCountry](const std::string& name, std::string* value) {
      if (name != "DOS_COUNTRY" || dosCountry == nullptr) return false;
      *value = dosCountry;
      return true;
    };
    const host::CountrySetting s = win32::CountryOfSystem(env, c.locale, c.oem);
    EXPECT_EQ(s.info.countryCode, c.country) << c.locale << " " << (dosCountry ? dosCountry : "-");
    EXPECT_EQ(s.codePage, c.codePage) << c.locale << " " << (dosCountry ? dosCountry : "-");
  }
  const host::CountrySetting czech = win32::CountryOfSystem({}, "cs-CZ", 852);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(czech.info.currency)), "K\x9f") << "in code page 852";
}

}  // namespace
}  // namespace vorlix
