// FidoNet addresses: zone:net/node.point texts against values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nls/nls.h"

namespace vorlix {

struct FidoAddress {
  uint16_t zone = 0;  // 0: the text was not an address
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool operator==(const FidoAddress&) const = default;
};

// Zone, net and node that an address text leaves out (point: always 0).
struct AddressDefaults {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
};

// The number reading shared by the whole system: leading spaces skipped, an
// optional sign, then decimal digits, or "$" and hexadecimal digits, to the end
// of the text. Anything else, or nothing, gives 0 and *ok = false.
long long ReadNumber(std::string_view text, bool* ok = nullptr);

// The parts the text leaves out are taken from `defaults`.
FidoAddress RozlozFidoAdresu(std::string_view text, const AddressDefaults& defaults);
std::string SlozFidoAdresu(const FidoAddress& address);
uint32_t DekodujHexJmeno(const NlsState& nls, std::string_view text);

}  // namespace vorlix
