// Byte texts and their limits. A text is a std::string of code page bytes;
// every stored field is cut to its maximum (limits.h) when it is assigned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/limits.h"

namespace vorlix {

// The first `limit` bytes of `text`.
inline std::string Cut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

// field := value, cut to limit.
inline void Assign(std::string& field, std::string_view value, size_t limit) {
  field.assign(value.substr(0, limit));
}

}  // namespace vorlix
