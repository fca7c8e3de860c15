#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "config/config.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "packet/packet_test_builder.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/incoming.h"
#include "toss/toss.h"
#include "toss/toss_fixture.h"

namespace vorlix {
namespace {

using testing::PacketBuilder;
using testing::SamplePacketHeader;

TEST(MessageNumber, DateTexts) {
  const NlsState nls;
  static const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"21 Dec 94  16:03:59", 0x1D958060},
      {"Tue 21 Dec 94 16:03", 0x1D958000},  // the last word has no space behind it
      {"", 0x29800000},                     // day 0, December, 2000
      {"21 Foo 94  16:03:59", 0x1D958060},  // no such month: December
      {"  21 jan 05 01:02:00  ", 0x32350840},
      {"21 Dec 80 16:03:59", 0xC9958060},   // 80 is 2080
      {"21 Dec 81 16:03:59", 0x03958060},   // 81 is 1981
      {"-5 Dec 94  16:03:59", 0x1D808060},  // out of 0..65535: 0
      {"70000 Dec 94 16:03:59", 0x1D808060},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageNumber(nls, c.text), c.expected) << c.text;
}

class TossRunTest : public ::testing::Test, public testing::TossRecords {
 protected:
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    fake.MakeDir("in");
    config.inboundDirectory = fake.Path("in");
    config.keepPackets = false;
    toss.filer = [this](IncomingMessage& m) {
      filed.push_back(m.toName + "/" + m.fromName + "/" + m.subject);
      messages.push_back(Copy(m));
      PacketBuffer& b = toss.reader.buffer;
      MarkBuffer(toss.reader.buffer);
      while (!b.endOfText) bodies.push_back(ReadBodyLine(toss.reader.buffer, config.rightMargin));
    };
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  static IncomingMessage Copy(const IncomingMessage& m) {
    IncomingMessage c;
    c.subject = m.subject;
    c.fromName = m.fromName;
    c.toName = m.toName;
    c.packetDateText = m.packetDateText;
    c.messageDateText = m.messageDateText;
    c.messageNumber = m.messageNumber;
    c.origin = m.origin;
    return c;
  }

  std::string Console() {
    FlushOutput();
    return fake.console;
  }

  testing::FakePlatform fake;
  std::vector<std::string> filed;
  std::vector<std::string> bodies;
  std::vector<IncomingMessage> messages;
};

TEST_F(TossRunTest, NothingToTossSaysNothingAMissingDirectorySaysSo) {
  fake.WriteFile("in/readme.txt", "not a packet");
  ProvedTOSS(context);
  EXPECT_EQ(Console(), "");
  EXPECT_FALSE(RunErrorsNoted());
  EXPECT_TRUE(fake.Exists("in/readme.txt"));
  config.inboundDirectory = fake.Path("missing");
  ProvedTOSS(context);
  EXPECT_EQ(Console(), "+++ Inbound directory " + fake.Path("missing") + " missing: nothing tossed\n");
  EXPECT_TRUE(RunErrorsNoted());
}

// Without an "Inbound Directory" the packets are looked for in the current
// directory, never in the root of the file system.
TEST_F(TossRunTest, NoInboundDirectoryMeansTheCurrentOne) {
  PacketBuilder p(SamplePacketHeader());
  p.Message("Sysop", "Petr", "Re: x", "line\r").End();
  fake.WriteFile("1D95807D.PKT", p.bytes);
  config.inboundDirectory.clear();
  ProvedTOSS(context);
  EXPECT_EQ(filed, (std::vector<std::string>{"Sysop/Petr/Re: x"}));
  EXPECT_FALSE(fake.Exists("1D95807D.PKT"));
}

TEST_F(TossRunTest, PacketLineAndMessageFields) {
  PacketBuilder p(SamplePacketHeader());
  p.Message(std::string(40, 'T'), "Jan Novak", std::string(80, 'S'), "AREA:TEST\rHello\r", "Tue 21 Dec 94 16:03")
      .Message("Sysop", "Petr", "Re: x", "line\r\n")
      .End();
  fake.WriteFile("in/1D95807D.PKT", p.bytes);
  ProvedTOSS(context);

  std::string date = DateText4(1994, 12, 21) + " " + TimeText(16, 3, 58);
  // The test's filer files nothing: the summary counts no message.
  EXPECT_EQ(Console(), "1D95807D.PKT  2:5020/1.0-->2:5020/99.0 " + date.substr(0, 20) +
                           "\nTossed: 1 packet; 0 messages filed\n");
  ASSERT_EQ(messages.size(), 2u);
  const IncomingMessage& m = messages[0];
  EXPECT_EQ(m.toName, std::string(36, 'T'));
  EXPECT_EQ(m.fromName, "Jan Novak");
  EXPECT_EQ(m.subject, std::string(72, 'S'));
  EXPECT_EQ(m.messageDateText, "Tue 21 Dec 94 16:03");
  EXPECT_EQ(m.messageNumber, 0x1D958000u);
  EXPECT_EQ(m.origin, (FidoAddress{2, 5020, 7, 0}));
  EXPECT_EQ(m.packetDateText, date.substr(0, 20));
  EXPECT_EQ(bodies, (std::vector<std::string>{"AREA:TEST", "Hello", "", "line", ""}));
  EXPECT_FALSE(fake.Exists("in/1D95807D.PKT"));
}

TEST_F(TossRunTest, WhichPacketsAreKept) {
  static const struct {
    const char* what;
    std::string configured;  // "Mail packet password", upper-cased
    std::string inPacket;
    bool keep;
    size_t filed;
    bool stays;
  } cases[] = {
      {"no password configured", "", "ANY", false, 1, false},
      {"same password", "SECRET", "SECRET", false, 1, false},
      {"lower-case password", "SECRET", "secret", false, 1, false},
      {"wrong password", "SECRET", "OTHER", false, 0, true},
      {"no password in the packet", "SECRET", "", false, 0, true},
      {"longer password", "SECRET", "SECRETXY", false, 0, true},
      {"eight characters", "SECRETXY", "secretxy", false, 1, false},
      {"seven of eight", "SECRETX", "SECRETXY", false, 0, true},
      {"keep processed packets", "", "", true, 1, true},
  };
  for (const auto& c : cases) {
    ResetOutput();
    fake.console.clear();
    filed.clear();
    config.packetPassword = c.configured;
    config.keepPackets = c.keep;
    fake.WriteFile("in/a.pkt", PacketBuilder(SamplePacketHeader(c.inPacket)).Message("A", "B", "C", "x\r").End().bytes);
    ProvedTOSS(context);
    EXPECT_EQ(filed.size(), c.filed) << c.what;
    EXPECT_EQ(fake.Exists("in/a.pkt"), c.stays) << c.what;
    EXPECT_EQ(Console().substr(0, 7), "a.pkt  ") << c.what;
  }
}

TEST_F(TossRunTest, ZeroMessagePacketIsDeleted) {
  fake.WriteFile("in/empty.pkt", PacketBuilder().End().bytes);
  ProvedTOSS(context);
  EXPECT_TRUE(filed.empty());
  EXPECT_FALSE(fake.Exists("in/empty.pkt"));
  EXPECT_NE(Console().find("empty.pkt  2:5020/1.0-->"), std::string::npos);
}

// A packet that ends early: its whole messages are filed, the broken one is
// not, and the packet is set aside under a name no later toss picks up.
TEST_F(TossRunTest, TruncatedPacketsAreSetAside) {
  std::string whole =
      PacketBuilder().Message("A", "B", "first", "one\r").Message("C", "D", "second", "two\r").End().bytes;
  static const struct {
    const char* what;
    size_t cutFromEnd;
    size_t filed;
  } cases[] = {
      {"terminator missing", 2, 2},
      {"second body cut", 5, 1},
      {"second header cut", 2 + 5 + 7 + 2 + 2 + 30, 1},
  };
  for (const auto& c : cases) {
    fake.console.clear();
    ResetOutput();
    filed.clear();
    fake.WriteFile("in/cut.pkt", whole.substr(0, whole.size() - c.cutFromEnd));
    ProvedTOSS(context);
    EXPECT_EQ(filed.size(), c.filed) << c.what;
    EXPECT_FALSE(fake.Exists("in/cut.pkt")) << c.what;
    std::string console = Console();
    EXPECT_NE(console.find("\n+++ Packet cut.pkt ends early at byte "), std::string::npos) << c.what << console;
    EXPECT_NE(console.find(", renamed to cut.b"), std::string::npos) << c.what << console;
  }
  EXPECT_TRUE(fake.Exists("in/cut.bad"));
  EXPECT_TRUE(fake.Exists("in/cut.b01"));
  EXPECT_TRUE(fake.Exists("in/cut.b02"));
  EXPECT_EQ(fake.ReadFile("in/cut.b02"), whole.substr(0, whole.size() - cases[2].cutFromEnd));

  // Even a file shorter than a packet header is kept.
  fake.WriteFile("in/tiny.pkt", "abc");
  ProvedTOSS(context);
  EXPECT_EQ(fake.ReadFile("in/tiny.bad"), "abc");
}

TEST_F(TossRunTest, KeptTruncatedPacketIsNotRenamedTwice) {
  config.keepPackets = true;
  fake.WriteFile("in/cut.pkt", PacketBuilder().Message("A", "B", "first", "one\r").bytes);
  ProvedTOSS(context);
  EXPECT_EQ(filed.size(), 1u);
  EXPECT_TRUE(fake.Exists("in/cut.bad"));
  ProvedTOSS(context);
  EXPECT_EQ(filed.size(), 1u) << "a set-aside packet is not tossed again";
}

}  // namespace
}  // namespace vorlix
