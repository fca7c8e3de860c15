// The outgoing conversion of one noticeboard or netmail message file into a
// packet. Byte 0 chooses echomail or netmail and the gateway settings; the
// rest is the message file. The packet written must read back through our
// own packet reader: every message whole, the terminator in place.
#include <cstdio>
#include <string>

#include "base/run_state.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "packet/packet_writer.h"
#include "scan/outgoing.h"

namespace {

using vorlix::fuzz::Broken;
using vorlix::fuzz::Scratch;

int Setup() {
  for (const char* r : {"pm-char.852", "pm-lmtt.852"}) vorlix::fuzz::InstallResource(r);
  return 0;
}

// A DOS path text under the scratch root (absolute, "\\" or "/" separated).
std::string ReadHostFile(std::string path) {
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  std::string bytes;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  std::fclose(in);
  return bytes;
}

// Reads the packet back; the number of messages in it.
int CheckPacket(const std::string& bytes) {
  vorlix::fuzz::MemoryFile file(bytes);
  vorlix::PacketReader reader;
  vorlix::OpenBuffFile(reader.buffer, file);
  vorlix::FillBuffer(reader.buffer);
  int messages = 0;
  if (!vorlix::ReadPacketHeader(reader)) Broken("the packet header is short");
  while (vorlix::ReadNextMessage(reader) == vorlix::NextMessage::kMessage) {
    ++messages;
    vorlix::SkipMessageBody(reader, vorlix::GatewayConfig{}.rightMargin);
  }
  if (reader.truncated || !reader.faults.empty()) Broken("the written packet does not read back whole");
  if (vorlix::BufferFileOffset(reader.buffer) != bytes.size()) Broken("bytes behind the packet terminator");
  vorlix::FreeBuff(reader.buffer);
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int once = Setup();
  (void)once;
  if (size < 1) return 0;
  vorlix::testing::FakePlatform& fake = Scratch();
  vorlix::Gateway g;
  vorlix::fuzz::ResetAll(g);
  fake.MakeDir("out");
  fake.MakeDir("NB/TEST");
  const uint8_t switches = data[0];
  vorlix::GatewayConfig& c = g.config;
  c.address = "2:5020/99.1";
  c.ownAddress = vorlix::RozlozFidoAdresu(c.address, c.addressDefaults);
  c.addressDefaults = vorlix::AddressDefaults{2, 5020, 99};
  c.mailExchangeAddress = "2:5020/1";
  c.mailExchange = vorlix::RozlozFidoAdresu(c.mailExchangeAddress, c.addressDefaults);
  c.outboundDirectory = fake.Path("out");
  c.originText = "Fuzz board";
  c.gatewayName = (switches & 2) ? "FIDO" : "";
  g.run.gatewayInUse = (switches & 2) != 0;
  c.defaultCodePage = 852;
  const bool netmail = (switches & 1) != 0;
  fake.WriteFile("NB/TEST/0001.cnb", vorlix::fuzz::Text(data + 1, size - 1));

  vorlix::ScanContext scan = vorlix::ScanContextOf(g);
  int written = 0;
  bool stopped = false;
  try {
    vorlix::NactiSNMPtable(g.translation, 852);
    if (!vorlix::GenerujPacketHeader(g.outbound, c, g.durable, c.mailExchangeAddress)) Broken("no packet in a writable directory");
    written = vorlix::ZpracujZpravu(scan, fake.Path("NB/TEST") + "\\", "0001.cnb", netmail ? "" : "TEST", 0x1D958060);
    if (!vorlix::ClosePacket(g.outbound)) Broken("the packet got no name");
  } catch (const vorlix::testing::ExitCalled&) {
    stopped = true;
  }
  if (!stopped) {
    std::string packet = ReadHostFile(g.outbound.finalPath);
    if (CheckPacket(packet) != written) Broken("the packet holds another number of messages");
  }
  vorlix::DropPacket(g.outbound);
  vorlix::fuzz::EmptyScratch();
  Setup();
  return 0;
}
