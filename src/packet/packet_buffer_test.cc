#include "packet/packet_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

using namespace std::string_literals;

class PacketBufferTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    buffer = PacketBuffer{};
  }
  void TearDown() override {
    SetConsoleForm(nullptr);
    if (file) (void)file->Close();
    buffer = PacketBuffer{};
  }

  void OpenInput(const std::string& bytes) {
    fake.WriteFile("in.pkt", bytes);
    ASSERT_EQ(Os().files().Open(fake.Path("in.pkt"), OpenMode::kRead, &file), kDosOk);
    OpenBuffFile(buffer, *file);
    FillBuffer(buffer);
  }

  void OpenOutput() {
    ASSERT_EQ(Os().files().Open(fake.Path("out.pkt"), OpenMode::kCreate, &file), kDosOk);
    OpenBuffFile(buffer, *file);
  }

  // Body lines up to EndOfText; "~" after a line that was cut at the margin.
  std::vector<std::string> BodyLines() {
    std::vector<std::string> lines;
    for (int guard = 0; guard < 100000 && !buffer.endOfText; ++guard) {
      std::string line = ReadBodyLine(buffer, margin);
      lines.push_back(buffer.lineWrapped ? line + "~" : line);
    }
    return lines;
  }

  testing::FakePlatform fake;
  std::unique_ptr<ByteFile> file;
  PacketBuffer buffer;
  size_t margin = kPmDefaultRightMargin;  // the configuration's unless a test sets one
  TranslationState translation;
};

TEST_F(PacketBufferTest, WritesOutOnlyBeyondTheThreshold) {
  OpenOutput();
  const std::string chunk(250, 'x');
  for (int i = 0; i < 256; ++i) PutText(buffer, chunk);
  EXPECT_EQ(buffer.position, 64000u);
  EXPECT_EQ(fake.ReadFile("out.pkt").size(), 0u);
  PutText(buffer, "y");
  EXPECT_EQ(buffer.position, 0u);
  std::string written = fake.ReadFile("out.pkt");
  ASSERT_EQ(written.size(), 64001u);
  EXPECT_EQ(written.back(), 'y');
}

TEST_F(PacketBufferTest, FinishBufferAppendsOneNul) {
  OpenOutput();
  FinishBuffer(buffer);
  EXPECT_EQ(fake.ReadFile("out.pkt"), "\0"s);
  EXPECT_EQ(buffer.file, nullptr);
  const char* block = buffer.data.get();

  (void)file->Close();  // everything was read: a close error changes nothing read
  OpenOutput();
  PutLine(buffer, "");
  EXPECT_EQ(buffer.data.get(), block) << "the next message takes the same block";
  PutLine(buffer, "ab");
  FinishBuffer(buffer);
  EXPECT_EQ(fake.ReadFile("out.pkt"), "\rab\r\0"s);
}

TEST_F(PacketBufferTest, ShortWriteStopsTheRun) {
  OpenOutput();
  fake.FailWrite(0, kDosWriteFault, 100);
  const std::string chunk(250, 'x');
  try {
    for (int i = 0; i < 257; ++i) PutText(buffer, chunk);
    FAIL() << "a failed write went unnoticed";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, kDosWriteFault);
  }
}

TEST_F(PacketBufferTest, QuotedPrintableDecoding) {
  translation.charsetToCodePage[0xE9] = 0x82;
  static const struct {
    std::string input;
    bool decode;
    std::string expected;
  } cases[] = {
      {"caf=E9", true, "caf\x82"}, {"caf=e9", true, "caf\x82"},
      {"a=3Db", true, "a=b"},      {"a=3db", true, "a=b"},
      // A soft line break adds nothing: the next line joins without a space.
      {"=41=42", true, "AB"},      {"end=", true, "end"},
      {"x=G1", true, "x=G1"},      {"x=4", true, "x=4"},
      {"x==41", true, "x=A"},      {"=", true, ""},
      {"a=3Db", false, "a=3Db"},
  };
  for (const auto& c : cases) {
    buffer = PacketBuffer{};
    OpenOutput();
    PutTextDecoded(buffer, c.input, c.decode, translation);
    EXPECT_EQ(std::string(buffer.data.get(), buffer.position), c.expected) << c.input;
    FreeBuff(buffer);
    (void)file->Close();  // everything was read: a close error changes nothing read
    file.reset();
  }
}

TEST_F(PacketBufferTest, BodyLines) {
  static const struct {
    std::string body;
    uint8_t margin;
    std::vector<std::string> lines;
  } cases[] = {
      {"Hello\r\nWorld\0"s, 78, {"Hello", "World"}},
      {"abcd efgh ijkl\r\0"s, 10, {"abcd efgh~", "ijkl", ""}},
      {"abcdefghijklmno\0"s, 10, {"abcdefghijk~", "lmno"}},
      {"one\x1Atwo\0"s, 78, {"one", "two"}},
      {"one\x1A\ntwo\0"s, 78, {"one", "two"}},
      {"a\r\r\0"s, 78, {"a", "", ""}},
      {"\0"s, 78, {""}},
      {"soft\x8D"
       "cr\0"s,
       78,
       {"soft\x8D"
        "cr"}},
      {std::string(300, 'a') + "\0"s, 255, {std::string(255, 'a') + "~", std::string(45, 'a')}},
      {std::string(256, 'b') + "\r\0"s, 255, {std::string(255, 'b') + "~", "b", ""}},
      {std::string(200, 'c') + " " + std::string(100, 'd') + "\0"s,
       255,
       {std::string(200, 'c') + "~", std::string(100, 'd')}},
  };
  for (const auto& c : cases) {
    buffer = PacketBuffer{};
    margin = c.margin;
    OpenInput(c.body);
    EXPECT_EQ(BodyLines(), c.lines) << c.body;
    FreeBuff(buffer);
    (void)file->Close();  // everything was read: a close error changes nothing read
    file.reset();
  }
}

TEST_F(PacketBufferTest, LineFlags) {
  OpenInput("caf\x82\x1Aplain\0next"s);
  EXPECT_EQ(ReadBodyLine(buffer, margin), "caf\x82");
  EXPECT_TRUE(buffer.eightBitSeen);
  EXPECT_FALSE(buffer.endOfText) << "^Z ends the line, not the text";
  buffer.eightBitSeen = false;
  EXPECT_EQ(ReadBodyLine(buffer, margin), "plain");
  EXPECT_TRUE(buffer.endOfText);
  EXPECT_FALSE(buffer.eightBitSeen);
  EXPECT_EQ(ReadNulText(buffer), "next") << "the NUL's next byte belongs to the packet";
}

// A body that begins near the end of the first block: both passes see it
// whole, and the packet goes on after it.
TEST_F(PacketBufferTest, BodyCrossingTheBufferEnd) {
  std::string lead(64990, 'h');
  std::string body;
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    expected.push_back("line " + std::to_string(i));
    body += expected.back() + "\r\n";
  }
  expected.push_back("");
  OpenInput(lead + body + "\0TAIL\0"s);
  std::string got(lead.size(), '\0');
  ASSERT_EQ(ReadBlock(buffer, got.data(), got.size()), lead.size());
  MarkBuffer(buffer);
  EXPECT_EQ(BodyLines(), expected);
  RewindToMark(buffer);
  EXPECT_EQ(BodyLines(), expected);
  EXPECT_EQ(ReadNulText(buffer), "TAIL");
  EXPECT_FALSE(buffer.endOfData);
}

TEST_F(PacketBufferTest, BodyLongerThanTheBuffer) {
  std::string body;
  std::vector<std::string> expected;
  for (int i = 0; body.size() < 3 * kPacketBufferSize; ++i) {
    expected.push_back("line " + std::to_string(i) + std::string(60, '.'));
    body += expected.back() + "\r";
  }
  expected.push_back("");
  OpenInput("HDR\0"s + body + "\0TAIL\0"s);
  EXPECT_EQ(ReadNulText(buffer), "HDR");
  MarkBuffer(buffer);
  EXPECT_EQ(BodyLines(), expected);
  RewindToMark(buffer);
  EXPECT_EQ(BodyLines(), expected);
  EXPECT_EQ(ReadNulText(buffer), "TAIL");
  EXPECT_FALSE(buffer.endOfData);
  EXPECT_EQ(buffer.capacity, kPacketBufferSize);
}

// Lines wrapped at the margin, a few buffers' worth: both passes read the
// body whole and alike, and the space a line was wrapped at can still be
// looked back at when the buffer has moved on.
TEST_F(PacketBufferTest, WrappedBodySlidesThroughTheBuffer) {
  std::string body;
  for (int i = 0; body.size() < 4 * kPacketBufferSize; ++i) body += "word" + std::to_string(i % 997) + " ";
  OpenInput("HDR\0"s + body + "\0TAIL\0"s);
  EXPECT_EQ(ReadNulText(buffer), "HDR");
  MarkBuffer(buffer);
  auto pass = [&] {
    std::string joined;
    for (int guard = 0; guard < 100000 && !buffer.endOfText; ++guard) {
      joined += ReadBodyLine(buffer, margin);
      if (buffer.lineWrapped && buffer.position > 0 && buffer.data[buffer.position - 1] == ' ') joined += ' ';
      EXPECT_EQ(buffer.capacity, kPacketBufferSize);
    }
    return joined;
  };
  EXPECT_EQ(pass(), body);
  RewindToMark(buffer);
  EXPECT_EQ(pass(), body);
  EXPECT_EQ(ReadNulText(buffer), "TAIL");
  EXPECT_FALSE(buffer.endOfData);
}

TEST_F(PacketBufferTest, ReadsPastTheEndSeeZeroBytes) {
  OpenInput("\x02\x00\x05\x07"s);
  unsigned char block[10];
  std::fill(std::begin(block), std::end(block), 0xFF);
  EXPECT_EQ(ReadBlock(buffer, block, sizeof block), 4u);
  EXPECT_EQ(block[3], 7);
  for (size_t i = 4; i < sizeof block; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_TRUE(buffer.endOfData);
  FreeBuff(buffer);
  (void)file->Close();  // everything was read: a close error changes nothing read

  OpenInput("abc");
  EXPECT_EQ(ReadNulText(buffer), "abc");
  EXPECT_TRUE(buffer.endOfData);
  EXPECT_EQ(ReadNulText(buffer), "");
  FreeBuff(buffer);
  (void)file->Close();  // everything was read: a close error changes nothing read

  OpenInput("no stop");
  EXPECT_EQ(ReadBodyLine(buffer, margin), "no stop");
  EXPECT_TRUE(buffer.endOfText);
  EXPECT_EQ(ReadBodyLine(buffer, margin), "");
  EXPECT_TRUE(buffer.endOfText);
}

TEST_F(PacketBufferTest, NulTexts) {
  std::string lead(64995, 'h');
  OpenInput(std::string(300, 'a') + "\0short\0"s + lead + "across the end\0"s);
  EXPECT_EQ(ReadNulText(buffer), std::string(255, 'a')) << "a long text keeps its first 255 bytes";
  EXPECT_EQ(ReadNulText(buffer), "short");
  MarkBuffer(buffer);
  std::string skip(lead.size(), '\0');
  ReadBlock(buffer, skip.data(), skip.size());
  EXPECT_TRUE(NulAhead(buffer));
  EXPECT_EQ(ReadNulText(buffer), "across the end");
  EXPECT_FALSE(NulAhead(buffer));
  EXPECT_FALSE(buffer.endOfData);
}

}  // namespace
}  // namespace vorlix
