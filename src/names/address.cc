// FidoNet address texts (zone:net/node.point) against values, and the number
// reading that every reader of the system shares.
#include "names/address.h"

#include <limits>

#include "base/limits.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "nls/nls.h"
#include "report/output.h"

namespace vorlix {

namespace {

constexpr long long kNumberMax = std::numeric_limits<long long>::max();

int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : -1;
}

// One part of an address; a part that is not a number within 0..65535 reads
// as 0 and *ok = false.
uint16_t ReadPart(std::string_view text, bool* ok) {
  long long value = ReadNumber(text, ok);
  if (*ok && value >= 0 && value <= 0xFFFF) return static_cast<uint16_t>(value);
  *ok = false;
  return 0;
}

}  // namespace

long long ReadNumber(std::string_view text, bool* ok) {
  bool good = false;
  long long value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i < text.size()) {
    good = true;
    for (; i < text.size(); ++i) {
      int d = DigitValue(text[i], base);
      // A number too big for any field is no number at all.
      if (d < 0 || value > (kNumberMax - d) / base) {
        good = false;
        value = 0;
        break;
      }
      value = value * base + d;
    }
  }
  if (ok != nullptr) *ok = good;
  return good && negative ? -value : value;
}

FidoAddress RozlozFidoAdresu(std::string_view text, const AddressDefaults& defaults) {
  Trace("RozlozFidoAdresu");
  std::string t = Trim(Cut(text, kTextMax));
  size_t space = t.find(' ');
  if (space != std::string::npos) t.erase(space);
  t = RemoveSpaces(t);

  FidoAddress address{defaults.zone, defaults.net, defaults.node, 0};
  bool ok = false;
  size_t at = t.find(':');
  if (at != std::string::npos) {
    address.zone = ReadPart(std::string_view(t).substr(0, at), &ok);
    t.erase(0, at + 1);
  }
  at = t.find('/');
  if (at != std::string::npos) {
    address.net = ReadPart(std::string_view(t).substr(0, at), &ok);
    t.erase(0, at + 1);
  }
  at = t.find('.');
  if (at != std::string::npos) {
    address.point = ReadPart(std::string_view(t).substr(at + 1), &ok);
    t.erase(at);
  }
  address.node = ReadPart(t, &ok);
  if (!ok) {
    address.zone = 0;
    address.net = 0;
  }
  return address;
}

std::string SlozFidoAdresu(const FidoAddress& address) {
  Trace("SlozFidoAdresu");
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" + std::to_string(address.node) +
         "." + std::to_string(address.point);
}

uint32_t DekodujHexJmeno(const NlsState& nls, std::string_view text) {
  std::string s = Cut(text, kHexSerialDigits);
  Trace("DekodujHexJmeno ", s);
  s = UpperText(nls, s);
  s.insert(0, kHexSerialDigits - s.size(), '0');
  uint32_t value = 0;
  for (char c : s) {
    // Anything but a hexadecimal digit counts as 0, so a damaged serial still
    // gives a number in range.
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace vorlix
