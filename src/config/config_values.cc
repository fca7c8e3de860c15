#include "config/config_values.h"

#include "base/text_utils.h"
#include "names/address.h"

namespace vorlix {

namespace {

// Reads decimal digits at `at` into a number of at most 65535.
bool Number(const std::string& text, size_t* at) {
  size_t start = *at;
  long value = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    value = value * 10 + (text[*at] - '0');
    if (value > 65535) return false;
    ++*at;
  }
  return *at > start;
}

bool Expect(const std::string& text, size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

}  // namespace

bool IsAddressText(const std::string& text) {
  size_t end = text.find('@');
  if (end != std::string::npos && end + 1 >= text.size()) return false;  // "@" without a domain
  const std::string address = text.substr(0, end);
  size_t at = 0;
  if (!Number(address, &at)) return false;
  if (at < address.size() && address[at] == ':') {
    ++at;
    if (!Number(address, &at)) return false;
  }
  if (!Expect(address, &at, '/') || !Number(address, &at)) return false;
  if (at < address.size() && (!Expect(address, &at, '.') || !Number(address, &at))) return false;
  return at == address.size();
}

std::string ValueProblem(const KeyRule& rule, const std::string& value, const std::string& raw, size_t prefixed) {
  size_t length = rule.kind == KeyKind::kAsWritten ? raw.size() : value.size();
  if (rule.kind == KeyKind::kFileName) length = prefixed;
  if (rule.most > 0 && length > rule.most) {
    return "longer than " + NumberText(static_cast<long long>(rule.most)) + " bytes, cut";
  }
  switch (rule.kind) {
    case KeyKind::kAddress:
      if (!IsAddressText(value)) return value + " is no FidoNet address";
      break;
    case KeyKind::kNumber: {
      bool ok = false;
      long long n = ReadNumber(value, &ok);
      if (!ok || n < rule.lowest || n > rule.highest) {
        return value + " is no number from " + NumberText(rule.lowest) + " to " + NumberText(rule.highest);
      }
      break;
    }
    case KeyKind::kYesNo:
      if (value.empty() || (value[0] != 'Y' && value[0] != 'y' && value[0] != 'N' && value[0] != 'n')) {
        return (value.empty() ? std::string("nothing") : value) + " is neither Yes nor No";
      }
      break;
    case KeyKind::kCharacter:
      if (value.empty()) return "no character given";
      break;
    default:
      break;
  }
  return "";
}

}  // namespace vorlix
