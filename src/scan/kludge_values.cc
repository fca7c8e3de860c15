#include "scan/kludge_values.h"

#include <array>

#include "base/text_utils.h"

namespace vorlix {

namespace {

struct ZoneName {
  const char* name;
  int minutes;  // east of UTC
};

// The zone names of Internet dates and those the sysops of the network's
// countries write; a zone not here is given as a number.
constexpr std::array<ZoneName, 24> kZoneNames = {{
    {"UT", 0},       {"UTC", 0},       {"GMT", 0},     {"Z", 0},       {"WET", 0},
    {"BST", 60},     {"WEST", 60},     {"CET", 60},    {"MET", 60},    {"MEZ", 60},
    {"CEST", 120},   {"MEST", 120},    {"MESZ", 120},  {"EET", 120},   {"EEST", 180},
    {"MSK", 180},    {"EST", -300},    {"EDT", -240},  {"CST", -360},  {"CDT", -300},
    {"MST", -420},   {"MDT", -360},    {"PST", -480},  {"PDT", -420},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "+0100", "-0500", "+01:00", "+1", "0100": minutes east of UTC.
bool NumericOffset(std::string_view s, int* minutes) {
  int sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  std::string digits;
  for (char c : s) {
    if (IsDigit(c)) {
      digits += c;
    } else if (c != ':' || digits.size() != 2) {
      return false;
    }
  }
  int hours = 0;
  int mins = 0;
  if (digits.size() == 1 || digits.size() == 2) {
    hours = std::stoi(digits);
  } else if (digits.size() == 4) {
    hours = std::stoi(digits.substr(0, 2));
    mins = std::stoi(digits.substr(2));
  } else {
    return false;
  }
  if (hours > 14 || mins > 59) return false;
  *minutes = sign * (hours * 60 + mins);
  return true;
}

bool NamedOffset(std::string_view s, int* minutes) {
  for (const ZoneName& z : kZoneNames) {
    if (s == z.name) {
      *minutes = z.minutes;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ChrsValue(uint16_t codePage) {
  if (codePage == 0) return "";
  return "CP" + NumberText(codePage) + " 2";
}

std::string TzutcValue(std::string_view timeZone) {
  const size_t first = timeZone.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::string_view word = timeZone.substr(first);
  word = word.substr(0, word.find(' '));
  std::string upper;
  for (char c : word) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  int minutes = 0;
  if (!NumericOffset(upper, &minutes)) {
    // "UTC+1", "GMT-0500": a name of the zero zone with an offset.
    bool found = false;
    for (const char* zero : {"UTC", "GMT", "UT"}) {
      std::string_view z = zero;
      if (!found && upper.size() > z.size() && upper.compare(0, z.size(), z) == 0 &&
          (upper[z.size()] == '+' || upper[z.size()] == '-')) {
        found = NumericOffset(std::string_view(upper).substr(z.size()), &minutes);
      }
    }
    if (!found && !NamedOffset(upper, &minutes)) return "";
  }
  std::string text = minutes < 0 ? "-" : "";
  const int a = minutes < 0 ? -minutes : minutes;
  text += TwoDigitText(static_cast<unsigned>(a / 60));
  text += TwoDigitText(static_cast<unsigned>(a % 60));
  return text;
}

}  // namespace vorlix
