// The quoted-printable decoder of the outgoing side: every line of the input
// through PutTextDecoded into a packet in memory. Decoding never makes a line
// longer, and the undecoded form is passed through byte for byte, but for
// its NUL bytes, which would end the message in the packet.
#include <string>

#include "fuzz_support.h"
#include "packet/packet_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorlix::fuzz::ResetAll();
  const vorlix::TranslationState translation;
  std::string text = vorlix::fuzz::Text(data, size);
  for (bool decode : {true, false}) {
    vorlix::fuzz::MemoryFile file;
    vorlix::PacketBuffer buffer;
    vorlix::OpenBuffFile(buffer, file);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      vorlix::PutTextDecoded(buffer, std::string_view(text).substr(start, end - start), decode, translation);
      vorlix::PutText(buffer, "\r");
      start = end + 1;
    }
    vorlix::FinishBuffer(buffer);
    if (decode && file.bytes().size() > text.size() + 2) vorlix::fuzz::Broken("decoding made the text longer");
    if (!decode) {
      std::string expected;
      for (char c : text + "\n") {
        if (c != '\0') expected += c == '\n' ? '\r' : c;  // a NUL never reaches the packet
      }
      if (file.bytes() != expected + std::string(1, '\0')) vorlix::fuzz::Broken("undecoded text changed");
    }
  }
  return 0;
}
