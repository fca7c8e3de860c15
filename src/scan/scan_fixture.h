// Shared fixture of the scanner tests: a fake installation with an outbound
// directory, the configuration of 2:480/100.7, the translation resources of
// the build, and the outbound packet taken apart byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "names/address.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "packet/packet_writer.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "scan/message_serial.h"
#include "scan/scan.h"
#include "users/user_directory.h"

namespace vorlix {

// One packed message as it lies in the packet.
struct SentMessage {
  PackedMessageHeader header;
  std::string toName;
  std::string fromName;
  std::string subject;
  std::string body;  // up to, not including, its NUL
};

struct SentPacket {
  PacketHeader header;
  std::vector<SentMessage> messages;
  bool terminated = false;  // the two zero bytes end the file exactly
};

class ScanFixture : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    serials.directory = fake.root();  // the counter file within the installation
    static const char* const kNames[kHeaderNameCount] = {
        "Subject", "From", "X-mailer", "Date", "To", "MIME-Version", "Content-type",
        "Content-transfer-encoding", "Newsgroups", "Received"};
    for (int i = 0; i < kHeaderNameCount; ++i) run.headerNames[i] = UpperText(nls, kNames[i]);
    run.programDirectory = std::string(VORLIX_BINARY_DIR) + "/";
    translation.resourceDirectory = run.programDirectory;  // pm-char, pm-lmtt
    fake.CopyFromDisk(VORLIX_BINARY_DIR, "pm-*");
    run.noticeboardsMissing = false;
    GatewayConfig& c = config;
    c.address = "2:480/100.7";
    c.ownAddress = RozlozFidoAdresu(c.address, c.addressDefaults);
    c.mailExchangeAddress = "2:480/1";
    c.mailExchange = RozlozFidoAdresu(c.mailExchangeAddress, c.addressDefaults);
    c.originText = "Test Point";
    c.gatewayName = "FIDO";
    c.defaultCodePage = 852;
    c.outboundDirectory = fake.Path("out");
    fake.MakeDir("out");
  }

  void TearDown() override {
    SetConsoleForm(nullptr);
    ResetOutput();
  }

  // A message file with the archive attribute, as Pegasus Mail leaves it.
  void WriteMessage(const std::string& relative, const std::string& text) {
    fake.WriteFile(relative, text);
    ASSERT_EQ(Os().files().SetAttributes(fake.Path(relative), kAttrArchive), kDosOk);
  }

  uint8_t Attributes(const std::string& relative) {
    uint8_t a = 0;
    EXPECT_EQ(Os().files().GetAttributes(fake.Path(relative), &a), kDosOk) << relative;
    return a;
  }

  std::vector<std::string> Packets() const {
    std::vector<std::string> names;
    for (const std::string& n : fake.List("out")) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".pkt") names.push_back(n);
    }
    return names;
  }

  // The one packet of the outbound directory, taken apart.
  SentPacket OnlyPacket() {
    std::vector<std::string> names = Packets();
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return {};
    return Decode(fake.ReadFile("out/" + names[0]));
  }

  static SentPacket Decode(const std::string& bytes) {
    SentPacket p;
    if (bytes.size() < kPacketHeaderSize) {
      ADD_FAILURE() << "packet of " << bytes.size() << " bytes";
      return p;
    }
    p.header = DecodePacketHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
    size_t at = kPacketHeaderSize;
    auto text = [&bytes, &at]() {
      size_t nul = bytes.find('\0', at);
      if (nul == std::string::npos) nul = bytes.size();
      std::string t = bytes.substr(at, nul - at);
      at = nul + 1;
      return t;
    };
    while (at + 2 <= bytes.size()) {
      if (bytes[at] == 0 && bytes[at + 1] == 0) {
        p.terminated = at + 2 == bytes.size();
        break;
      }
      if (at + kPackedMessageHeaderSize > bytes.size()) break;
      SentMessage m;
      m.header = DecodePackedMessageHeader(reinterpret_cast<const uint8_t*>(bytes.data() + at));
      at += kPackedMessageHeaderSize;
      m.toName = text();
      m.fromName = text();
      m.subject = text();
      m.body = text();
      p.messages.push_back(m);
    }
    return p;
  }

  // The body lines of a message (CR ends a line).
  static std::vector<std::string> BodyLines(const std::string& body) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr = body.find('\r'); cr != std::string::npos; cr = body.find('\r', start)) {
      lines.push_back(body.substr(start, cr - start));
      start = cr + 1;
    }
    if (start < body.size()) lines.push_back(body.substr(start));
    return lines;
  }

  std::vector<std::string> ConsoleLines() const { return fake.ConsoleLines(); }

  testing::FakePlatform fake;
  RunState run;
  GatewayConfig config;
  PmEnvironment pmEnv;
  AliasList aliases;
  AreaTable areas;
  MessageSerialState serials;
  TranslationState translation;
  DurableState durable;
  OutboundPacket packet;
  ScanContext scan{run,         config,  areas,   UserDirectory{run, config, pmEnv, aliases, nls},
                   translation, serials, durable, packet};
};

// The first MSGID serial of a run with no counter file: the fake clock's
// 21 Dec 1994 16:03:58 in seconds since 1970.
inline constexpr uint32_t kFirstSerial = 0x2EF851EE;

// The closing lines every converted message ends with (before its NUL).
inline std::string ClosingLines(const std::string& mailer) {
  return "--- " + mailer + "\r--- Vorlix 0.21\xE1\r   >>> TEST OF NEW SOFTWARE <<<\r * Origin: Test Point (2:480/100.7)\r";
}

}  // namespace vorlix
