// Space removal and the small number texts.
#include "base/text_utils.h"

#include <algorithm>

namespace vorlix {

std::string Trim(std::string_view s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

std::string TrimRight(std::string_view s) {
  size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? "" : std::string(s.substr(0, last + 1));
}

std::string RemoveSpaces(std::string_view s) {
  std::string out(s);
  out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
  return out;
}

std::string TwoDigitText(unsigned value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(text.begin(), '0');
  return text;
}

std::string NumberText(long long value) { return std::to_string(value); }

}  // namespace vorlix
