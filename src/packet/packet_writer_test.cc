#include "packet/packet_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "config/config.h"
#include "nls/nls.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

using namespace std::string_literals;

class PacketWriterTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    fake.MakeDir("out");
    config.address = "2:5020/1.5";
    config.packetPassword = "ABC";
    config.outboundDirectory = fake.Path("out");
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  // One packet holding one message with the body lines given.
  bool WriteOnePacket(const std::vector<std::string>& body) {
    if (!GenerujPacketHeader(packet, config, durable, "2:5020/99")) return false;
    PackedMessageHeader m;
    m.originNet = 5020;
    m.originNode = 1;
    m.destinationNet = 5020;
    m.destinationNode = 99;
    SetMessageDateText(m, "21 Dec 94  16:03:58");
    WritePackedMessage(packet, m, "Sysop", "Jan Novak", "Hello");
    OpenBuffFile(packet.buffer, PacketFile(packet));
    for (const std::string& line : body) PutLine(packet.buffer, line);
    FinishBuffer(packet.buffer);
    return ClosePacket(packet);
  }

  std::string Console() {
    FlushOutput();
    return fake.console;
  }

  testing::FakePlatform fake;
  GatewayConfig config;
  DurableState durable;
  OutboundPacket packet;
};

TEST_F(PacketWriterTest, OnePacketByteForByte) {
  ASSERT_TRUE(WriteOnePacket({"AREA:TEST", "Hi there"}));
  EXPECT_EQ(fake.List("out"), std::vector<std::string>{"1D95807D.pkt"});
  std::string bytes = fake.ReadFile("out/1D95807D.pkt");
  std::string texts = "Sysop\0Jan Novak\0Hello\0"s;
  std::string body = "AREA:TEST\rHi there\r\0"s;
  ASSERT_EQ(bytes.size(), 58 + 34 + texts.size() + body.size() + 2);
  EXPECT_EQ(bytes.substr(26, 8), "ABC\0\0\0\0\0"s);
  EXPECT_EQ(bytes.substr(58 + 34, texts.size()), texts);
  EXPECT_EQ(bytes.substr(58 + 34 + texts.size(), body.size()), body);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\0\0"s);

  // Read back through the reader: the same fields.
  std::unique_ptr<ByteFile> file;
  ASSERT_EQ(Os().files().Open(fake.Path("out/1D95807D.pkt"), OpenMode::kRead, &file), kDosOk);
  PacketReader reader;
  OpenBuffFile(reader.buffer, *file);
  FillBuffer(reader.buffer);
  ASSERT_TRUE(ReadPacketHeader(reader));
  const PacketHeader& h = reader.header;
  EXPECT_EQ(FullAddressText(PacketOrigin(h)), "2:5020/1.5");
  EXPECT_EQ(FullAddressText(PacketDestination(h)), "2:5020/99.0");
  EXPECT_EQ(PacketPasswordText(h), "ABC");
  EXPECT_EQ(h.year, 1994);
  EXPECT_EQ(h.month, 11);  // December counted from 0
  EXPECT_EQ(PacketMonth(h), 12);
  EXPECT_EQ(h.day, 21);
  EXPECT_EQ(h.hour * 10000 + h.minute * 100 + h.second, 160358);
  EXPECT_EQ(h.packetType, 2);
  ASSERT_EQ(ReadNextMessage(reader), NextMessage::kMessage);
  EXPECT_EQ(reader.toName, "Sysop");
  EXPECT_EQ(reader.fromName, "Jan Novak");
  EXPECT_EQ(reader.subject, "Hello");
  EXPECT_EQ(MessageDateText(reader.messageHeader), "21 Dec 94  16:03:58");
  EXPECT_EQ(reader.messageHeader.destinationNode, 99);
  EXPECT_EQ(ReadBodyLine(reader.buffer, kPmDefaultRightMargin), "AREA:TEST");
  EXPECT_EQ(ReadBodyLine(reader.buffer, kPmDefaultRightMargin), "Hi there");
  EXPECT_EQ(ReadBodyLine(reader.buffer, kPmDefaultRightMargin), "");
  EXPECT_TRUE(reader.buffer.endOfText);
  EXPECT_EQ(ReadNextMessage(reader), NextMessage::kEnd);
  EXPECT_TRUE(reader.faults.empty());
  FreeBuff(reader.buffer);
  (void)file->Close();  // everything was read: a close error changes nothing read
}

// A link password of eight characters goes out whole, filling the field.
TEST_F(PacketWriterTest, EightCharacterPassword) {
  config.packetPassword = "LINKPASS";
  ASSERT_TRUE(WriteOnePacket({"x"}));
  std::string bytes = fake.ReadFile("out/1D95807D.pkt");
  EXPECT_EQ(bytes.substr(26, 8), "LINKPASS");
  EXPECT_EQ(bytes.substr(34, 2), "\x02\0"s);  // the origin zone follows at once
}

TEST_F(PacketWriterTest, HalfWrittenPacketIsNoPkt) {
  ASSERT_TRUE(GenerujPacketHeader(packet, config, durable, "2:5020/99"));
  EXPECT_EQ(fake.List("out"), std::vector<std::string>{".vorlix-1D95807D.tmp"});
  ASSERT_TRUE(ClosePacket(packet));
  EXPECT_EQ(fake.List("out"), std::vector<std::string>{"1D95807D.pkt"});
  EXPECT_EQ(packet.finalPath, fake.Path("out") + "\\1D95807D.pkt");
}

// Packets of one two-second step, or left over from earlier runs, are never
// replaced: the name counts up from the date-time value. Only an unnamed
// packet of our own that a killed run left is removed.
TEST_F(PacketWriterTest, NeverReplacesAPacket) {
  fake.WriteFile("out/1D95807D.pkt", "old");
  fake.WriteFile("out/1D95807E.tmp", "left over");
  fake.WriteFile("out/.vorlix-1D958070.tmp", "killed run");
  ASSERT_TRUE(WriteOnePacket({"one"}));
  ASSERT_TRUE(WriteOnePacket({"two"}));
  EXPECT_EQ(fake.ReadFile("out/1D95807D.pkt"), "old");
  EXPECT_EQ(fake.ReadFile("out/1D95807E.tmp"), "left over");
  EXPECT_EQ(fake.List("out"),
            (std::vector<std::string>{"1D95807D.pkt", "1D95807E.pkt", "1D95807E.tmp", "1D95807F.pkt"}));
  EXPECT_NE(fake.ReadFile("out/1D95807E.pkt").find("one\r"), std::string::npos);
  EXPECT_NE(fake.ReadFile("out/1D95807F.pkt").find("two\r"), std::string::npos);
}

TEST_F(PacketWriterTest, NoOutboundDirectoryMeansTheCurrentOne) {
  config.outboundDirectory.clear();
  ASSERT_TRUE(GenerujPacketHeader(packet, config, durable, "2:5020/99"));
  ASSERT_TRUE(ClosePacket(packet));
  EXPECT_TRUE(fake.Exists("1D95807D.pkt"));
}

TEST_F(PacketWriterTest, MissingOutboundDirectory) {
  config.outboundDirectory = fake.Path("nowhere");
  EXPECT_FALSE(GenerujPacketHeader(packet, config, durable, "2:5020/99"));
  const std::string missing = "+++ Outbound directory " + fake.Path("nowhere") + " missing: no packet written\n";
  EXPECT_EQ(Console(), missing);
  EXPECT_TRUE(RunErrorsNoted());

  SetDiagnostics(true);
  EXPECT_FALSE(GenerujPacketHeader(packet, config, durable, "2:5020/99"));
  EXPECT_EQ(Console(), missing + "# " + fake.Path("nowhere") + "\\.vorlix-1D95807D.tmp  err=3\n" + missing);
}

TEST_F(PacketWriterTest, TextsCannotBreakTheLayout) {
  ASSERT_TRUE(GenerujPacketHeader(packet, config, durable, "2:5020/99"));
  PackedMessageHeader m;
  WritePackedMessage(packet, m, std::string(40, 'T'), "Jan\0Novak"s, std::string(80, 'S'));
  ASSERT_TRUE(ClosePacket(packet));
  std::string bytes = fake.ReadFile("out/1D95807D.pkt");
  EXPECT_EQ(bytes.substr(58 + 34), std::string(36, 'T') + "\0Jan\0"s + std::string(72, 'S') + "\0\0\0"s);
}

TEST_F(PacketWriterTest, WriteFailureStopsTheRunBeforeThePacketIsNamed) {
  // The packet reaches the file in blocks: a failing write shows at the
  // latest when the packet is synced, and it never gets its name.
  fake.FailWrite(0, kDosWriteFault, 10);
  try {
    WriteOnePacket({"AREA:TEST", "Hi there"});
    FAIL() << "a failed write went unnoticed";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, kDosWriteFault);
  }
  for (const std::string& name : fake.List("out")) EXPECT_EQ(name.find(".pkt"), std::string::npos) << name;
}

TEST_F(PacketWriterTest, ManyAndLongMessagesAreWrittenWhole) {
  // Bodies below, at and above the write block, and enough of them to fill
  // several blocks: every byte arrives in order.
  ASSERT_TRUE(GenerujPacketHeader(packet, config, durable, "2:5020/99"));
  std::string expected;
  PackedMessageHeader m;
  const std::string packed = PackedMessageBytes(m, "All", "Jan Novak", "Hi");
  for (size_t size : {size_t{10}, size_t{3000}, size_t{65535}, size_t{65536}, size_t{200000}, size_t{70}}) {
    for (int copy = 0; copy < 3; ++copy) {
      const std::string line(size, static_cast<char>('a' + copy));
      OpenBuffFile(packet.buffer, PacketFile(packet));
      PutBytes(packet.buffer, packed);
      PutLine(packet.buffer, line);
      FinishBuffer(packet.buffer);
      expected += packed + line + "\r\0"s;
    }
  }
  ASSERT_TRUE(ClosePacket(packet));
  std::string bytes = fake.ReadFile("out/1D95807D.pkt");
  ASSERT_EQ(bytes.size(), 58 + expected.size() + 2);
  EXPECT_TRUE(bytes.substr(58, expected.size()) == expected);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\0\0"s);
}

}  // namespace
}  // namespace vorlix
