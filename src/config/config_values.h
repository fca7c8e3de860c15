// What the check job says about a vorlix.ini value: the forms each kind of
// key takes, and how long its field is.
#pragma once

#include <cstddef>
#include <string>

namespace vorlix {

enum class KeyKind {
  kText,       // any text up to its field's length, its spaces removed
  kAsWritten,  // the same, spaces and all
  kSecret,     // the same, never shown
  kAddress,    // [zone:]net/node[.point][@domain]
  kNumber,     // a number between the bounds
  kYesNo,      // Yes or No (the first letter)
  kCharacter,  // one character
  kFileName,   // a file, the program directory in front when it has no directory
  kDirectory,  // a directory
};

struct KeyRule {
  KeyKind kind = KeyKind::kText;
  size_t most = 0;       // the field's length; 0: no limit
  long long lowest = 0;  // kNumber
  long long highest = 0;
};

// The problem of a value as the key's rule sees it ("" when there is none):
// `value` with its spaces removed, `raw` as written, `prefixed`: the length
// a file name gets with the program directory in front. Never holds the
// value of a kSecret key.
std::string ValueProblem(const KeyRule& rule, const std::string& value, const std::string& raw, size_t prefixed);

// Whether a text is a FidoNet address in full: [zone:]net/node[.point] and
// an optional @domain, every number 0..65535.
bool IsAddressText(const std::string& text);

}  // namespace vorlix
