// The small text parsers: FidoNet addresses (with defaults from the input),
// MSGID serial numbers, numbers and message dates.
#include <string>

#include "fuzz_support.h"
#include "names/address.h"
#include "toss/incoming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  vorlix::fuzz::ResetAll();
  const vorlix::NlsState nls;
  auto word = [&](size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); };
  const vorlix::AddressDefaults defaults{word(0), word(2), word(4)};
  std::string text = vorlix::fuzz::Text(data + 6, size - 6);

  (void)vorlix::RozlozFidoAdresu(text, defaults);
  (void)vorlix::DekodujHexJmeno(nls, text);
  bool ok = false;
  long long n = vorlix::ReadNumber(text, &ok);
  if (!ok && n != 0) vorlix::fuzz::Broken("ReadNumber gave a value for no number");
  (void)vorlix::MessageNumber(nls, text);

  // A composed address reads back as the same address.
  vorlix::FidoAddress a{static_cast<uint16_t>(word(0) | 1), word(2), word(4), word(6)};
  if (vorlix::RozlozFidoAdresu(vorlix::SlozFidoAdresu(a), defaults) != a) {
    vorlix::fuzz::Broken("a composed address does not read back");
  }
  return 0;
}
