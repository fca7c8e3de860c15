// Dates and times in the form the country settings ask for.
#include <string>

#include "base/text.h"
#include "base/text_utils.h"
#include "nls/nls.h"

namespace vorlix {

const std::array<const char*, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Decimal, one digit padded to two.
std::string NumberText2(unsigned value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}

}  // namespace

std::string DateText(uint16_t year, uint16_t month, uint16_t day, uint16_t modulus) {
  std::string d = Cut(NumberText2(day), 2);
  std::string m = Cut(NumberText2(month), 2);
  // A modulus of 0 would divide by zero: the year is then kept whole.
  std::string y = Cut(NumberText2(modulus == 0 ? year : year % modulus), 4);
  std::string s = Cut(DateSeparator(), kSeparatorMax);
  switch (DateOrder()) {
    case 0: return m + s + d + s + y;
    case 2: return y + s + m + s + d;
    default: return d + s + m + s + y;
  }
}

std::string DateText4(uint16_t year, uint16_t month, uint16_t day) { return DateText(year, month, day, 10000); }

std::string TimeText(uint16_t hour, uint16_t minute, uint16_t second) {
  std::string m = Cut(NumberText2(minute), 2);
  std::string s2 = Cut(NumberText2(second), 2);
  std::string s = Cut(TimeSeparator(), kSeparatorMax);
  if (Clock24Hour()) return NumberText2(hour) + s + m + s + s2;
  unsigned h = hour > 12 ? hour - 12u : hour;
  return NumberText2(h) + s + m + s + s2 + (hour > 12 ? " pm" : " am");
}

std::string LogStampText() {
  DateTime now = Os().host().Now();
  std::string month = now.month >= 1 && now.month <= 12 ? MonthNames[now.month - 1] : "???";
  return TwoDigitText(now.day) + " " + month + " " + TwoDigitText(now.year) + " " + TwoDigitText(now.hour) + ":" +
         TwoDigitText(now.minute) + ":" + TwoDigitText(now.second);
}

}  // namespace vorlix
