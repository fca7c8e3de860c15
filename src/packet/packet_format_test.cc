#include "packet/packet_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "nls/nls.h"
#include "packet/packet_buffer.h"
#include "packet/packet_test_builder.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

using namespace std::string_literals;
using testing::PacketBuilder;

unsigned Word(const uint8_t* bytes, size_t offset) { return bytes[offset] | (bytes[offset + 1] << 8); }

PacketHeader SampleHeader() {
  PacketHeader h;
  h.originNode = 0x0102;
  h.destinationNode = 0x0304;
  h.year = 1994;
  h.month = 12;
  h.day = 21;
  h.hour = 16;
  h.minute = 3;
  h.second = 58;
  h.baud = 0x0506;
  h.packetType = 2;
  h.originNet = 5020;
  h.destinationNet = 0xFFFE;
  h.productCode = 0x11;
  h.productRevision = 0x22;
  SetPacketPassword(h, "ABC");
  h.originZone = 2;
  h.destinationZone = 0x0708;
  h.originPoint = 0x090A;
  h.destinationPoint = 0x0B0C;
  return h;
}

TEST(PacketLayout, HeaderBytesFollowTheTable) {
  uint8_t raw[kPacketHeaderSize];
  std::fill(std::begin(raw), std::end(raw), 0xAA);
  EncodePacketHeader(SampleHeader(), raw);
  static const struct {
    size_t offset;
    unsigned value;
  } words[] = {{0, 0x0102},  {2, 0x0304}, {4, 1994},  {6, 12},      {8, 21}, {10, 16},     {12, 3},      {14, 58},
               {16, 0x0506}, {18, 2},     {20, 5020}, {22, 0xFFFE}, {34, 2}, {36, 0x0708}, {50, 0x090A}, {52, 0x0B0C}};
  for (const auto& w : words) EXPECT_EQ(Word(raw, w.offset), w.value) << "offset " << w.offset;
  EXPECT_EQ(raw[24], 0x11);
  EXPECT_EQ(raw[25], 0x22);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 26), 8), "ABC\0\0\0\0\0"s);
  for (size_t i = 38; i < 50; ++i) EXPECT_EQ(raw[i], 0) << "reserved byte " << i;
  for (size_t i = 54; i < 58; ++i) EXPECT_EQ(raw[i], 0) << "reserved byte " << i;

  PacketHeader back = DecodePacketHeader(raw);
  uint8_t again[kPacketHeaderSize];
  EncodePacketHeader(back, again);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), sizeof raw),
            std::string(reinterpret_cast<char*>(again), sizeof again));
  EXPECT_EQ(PacketPasswordText(back), "ABC");
  EXPECT_EQ(FullAddressText(PacketOrigin(back)), "2:5020/258.2314");
}

// The header counts months from 0; a field that cannot be 0..11 comes from a
// writer that counted from 1.
TEST(PacketLayout, MonthCountedFromZero) {
  static const struct {
    uint16_t field;
    uint16_t month;
  } cases[] = {{0, 1}, {5, 6}, {11, 12}, {12, 12}, {13, 13}};
  for (const auto& c : cases) {
    PacketHeader h;
    h.month = c.field;
    EXPECT_EQ(PacketMonth(h), c.month) << c.field;
  }
  for (uint16_t month = 1; month <= 12; ++month) {
    PacketHeader h;
    SetPacketMonth(h, month);
    EXPECT_EQ(h.month, month - 1);
    EXPECT_EQ(PacketMonth(h), month);
  }
}

// Eight characters fill the whole field, without a NUL; more are cut.
TEST(PacketLayout, PasswordFillsTheField) {
  static const struct {
    const char* password;
    std::string field;
    const char* read;
  } cases[] = {
      {"ABC", "ABC\0\0\0\0\0"s, "ABC"},
      {"ABCDEFGH", "ABCDEFGH", "ABCDEFGH"},
      {"ABCDEFGHIJ", "ABCDEFGH", "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    PacketHeader h;
    SetPacketPassword(h, c.password);
    uint8_t raw[kPacketHeaderSize];
    EncodePacketHeader(h, raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 26), 8), c.field) << c.password;
    EXPECT_EQ(raw[34], 0) << c.password;  // the origin zone behind it is untouched
    EXPECT_EQ(PacketPasswordText(DecodePacketHeader(raw)), c.read) << c.password;
  }
}

TEST(PacketLayout, PackedMessageHeaderBytes) {
  PackedMessageHeader h;
  h.messageType = 2;
  h.originNode = 1;
  h.destinationNode = 2;
  h.originNet = 3;
  h.destinationNet = 4;
  h.attribute = 0x0100;
  h.cost = 5;
  SetMessageDateText(h, "21 Dec 94  16:03:59 and more");
  uint8_t raw[kPackedMessageHeaderSize];
  EncodePackedMessageHeader(h, raw);
  static const unsigned words[] = {2, 1, 2, 3, 4, 0x0100, 5};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Word(raw, 2 * i), words[i]) << "word " << i;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 14), 20), "21 Dec 94  16:03:59\0"s);
  EXPECT_EQ(MessageDateText(DecodePackedMessageHeader(raw)), "21 Dec 94  16:03:59");

  // A field without a NUL reads as its 20 bytes.
  std::fill(raw + 14, raw + 34, 'x');
  EXPECT_EQ(MessageDateText(DecodePackedMessageHeader(raw)), std::string(20, 'x'));
}

TEST(PacketLayout, OutboundName) {
  DateTime t{1994, 12, 21, 16, 3, 58};
  EXPECT_EQ(OutboundPacketName(PackDosDateTime(t)), "1D95807D.pkt");
}

class PacketReaderTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
  }
  void TearDown() override {
    SetConsoleForm(nullptr);
    if (file) (void)file->Close();
  }
  void Open(const std::string& bytes) {
    if (file) (void)file->Close();
    fake.WriteFile("p.pkt", bytes);
    ASSERT_EQ(Os().files().Open(fake.Path("p.pkt"), OpenMode::kRead, &file), kDosOk);
    reader = PacketReader{};
    OpenBuffFile(reader.buffer, *file);
    FillBuffer(reader.buffer);
  }
  // Walks the packet: "to/from/subject" of each message, then "END" or "CUT".
  std::vector<std::string> Walk() {
    std::vector<std::string> seen;
    if (!ReadPacketHeader(reader)) return {"CUT"};
    for (;;) {
      NextMessage next = ReadNextMessage(reader);
      if (next == NextMessage::kEnd) seen.push_back("END");
      if (next == NextMessage::kTruncated) seen.push_back("CUT");
      if (next != NextMessage::kMessage) return seen;
      seen.push_back(reader.toName + "/" + reader.fromName + "/" + reader.subject);
      SkipMessageBody(reader, kPmDefaultRightMargin);
    }
  }

  testing::FakePlatform fake;
  std::unique_ptr<ByteFile> file;
  PacketReader reader;
};

TEST_F(PacketReaderTest, WalksMessagesAndPassesOverOtherTypes) {
  PacketBuilder p;
  p.Message(std::string(40, 'T'), "Jan Novak", "Hi", "AREA:TEST\rbody\r").Header(7).Message("B", "C", "S", "");
  size_t oddHeader = p.bytes.size() - 34 - 7 - 34;
  p.End();
  Open(p.bytes);
  EXPECT_EQ(Walk(), (std::vector<std::string>{std::string(36, 'T') + "/Jan Novak/Hi", "B/C/S", "END"}));
  EXPECT_FALSE(reader.truncated);
  ASSERT_EQ(reader.faults.size(), 1u);
  EXPECT_EQ(reader.faults[0].offset, oddHeader);
}

TEST_F(PacketReaderTest, EmptyPacket) {
  Open(PacketBuilder().End().bytes);
  EXPECT_EQ(Walk(), std::vector<std::string>{"END"});
  EXPECT_EQ(reader.header.originNet, 5020);
  EXPECT_TRUE(reader.faults.empty());
}

// Every cut of a one-message packet short of its terminator is truncated;
// the message counts only when its body's NUL is in the file.
TEST_F(PacketReaderTest, CutPacketsEndWhereTheFileEnds) {
  const std::string whole = PacketBuilder().Message("To", "From", "Subj", "line\r").End().bytes;
  const size_t bodyEnd = whole.size() - 2;  // just past the body's NUL
  for (size_t length = 0; length < whole.size(); ++length) {
    Open(whole.substr(0, length));
    std::vector<std::string> seen = Walk();
    std::vector<std::string> expected =
        length >= bodyEnd ? std::vector<std::string>{"To/From/Subj", "CUT"} : std::vector<std::string>{"CUT"};
    EXPECT_EQ(seen, expected) << "length " << length;
    EXPECT_TRUE(reader.truncated) << "length " << length;
    ASSERT_FALSE(reader.faults.empty()) << "length " << length;
    EXPECT_LE(reader.faults.back().offset, length) << "length " << length;
  }
  Open(whole);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"To/From/Subj", "END"}));
  EXPECT_FALSE(reader.truncated);
}

// A message whose body or text has no NUL within the bound is cut there,
// like a packet that ends early: the messages before it count, the buffer
// never holds more than the bound, and a body just inside it is read whole.
TEST_F(PacketReaderTest, MessagesPastTheBoundAreCutThere) {
  const std::string over(kPackedMessageMax + 1000, 'x');
  const std::string inside(kPackedMessageMax - 200, 'y');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> walk;
  } cases[] = {
      {"body", PacketBuilder().Message("A", "B", "first", "ok\r").Message("C", "D", "big", over).End().bytes,
       {"A/B/first", "CUT"}},
      {"subject", PacketBuilder().Message("A", "B", "first", "ok\r").Message("C", "D", over, "x\r").End().bytes,
       {"A/B/first", "CUT"}},
      {"inside", PacketBuilder().Message("C", "D", "big", inside).Message("A", "B", "after", "ok\r").End().bytes,
       {"C/D/big", "A/B/after", "END"}},
  };
  for (const Case& c : cases) {
    Open(c.bytes);
    EXPECT_EQ(Walk(), c.walk) << c.what;
    EXPECT_LE(reader.buffer.capacity, kPackedMessageMax) << c.what;
    if (c.walk.back() == "CUT") {
      EXPECT_TRUE(reader.truncated) << c.what;
      ASSERT_FALSE(reader.faults.empty()) << c.what;
      EXPECT_NE(reader.faults.back().text.find("within"), std::string::npos) << reader.faults.back().text;
    }
  }
}

}  // namespace
}  // namespace vorlix
