#include "toss/message_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/toss_fixture.h"

namespace vorlix {
namespace {

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

class WriteMessageLineTest : public ::testing::Test, public testing::TossRecords {
 protected:
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    fake.MakeDir("m");
    for (int c = 128; c < 256; ++c) translation.charReplacement[c - 128] = "ab";
    translation.charReplacement[0xE1 - 128] = "ss";
    translation.codePageToCharset[0xE1] = 0xDF;
    summary.currentArea = &area;
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  // The physical lines that one logical line becomes.
  std::vector<std::string> Lines(const std::string& line, bool eightBit, bool mime, bool header) {
    area.mime = mime;
    summary.headerMode = header;
    toss.reader.buffer.eightBitSeen = eightBit;
    IncomingMessage message;
    EXPECT_EQ(CreateMessageFile(context, fake.Path("m"), ".cnb", message), CreateResult::kCreated);
    WriteMessageLine(context, line, summary, message);
    std::string path = message.outputPath;
    CloseMessageFile(context, message);
    std::string bytes = fake.ReadFile("m/" + path.substr(path.rfind('\\') + 1));
    (void)Os().files().Remove(path);
    // Each line in a file of its own, under the same number.
    filing = FilingState{};
    durable = DurableState{};
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return lines;
  }

  testing::FakePlatform fake;
  AreaEntry area;
  MessageSummary summary;
};

TEST_F(WriteMessageLineTest, Encodings) {
  const std::string high80(80, '\xE1');
  const std::string qp25 = Repeat("=DF", 25);
  static const struct {
    const char* what;
    std::string line;
    bool eightBit, mime, header;
    std::vector<std::string> expected;
  } cases[] = {
      // Written as 7BIT, where "=" is no soft break: long lines stay whole.
      {"7-bit body in a MIME area: 100 characters", std::string(100, 'a'), false, true, false,
       {std::string(100, 'a')}},
      {"7-bit body in a MIME area ending in '='", std::string(80, 'a') + "=", false, true, false,
       {std::string(80, 'a') + "="}},
      {"7-bit body, 76 characters stay whole", std::string(76, 'a'), false, true, false, {std::string(76, 'a')}},
      {"7-bit body without MIME is never split", std::string(200, 'a'), false, false, false,
       {std::string(200, 'a')}},
      {"7-bit header is never split", std::string(100, 'a'), false, true, true, {std::string(100, 'a')}},
      {"7-bit: '=' stays as it is", "a=b", false, true, false, {"a=b"}},
      {"quoted-printable: '=' and 8-bit", "a=b\xE1", true, true, false, {"a=3Db=DF"}},
      {"quoted-printable: 80 characters above 7Fh", high80, true, true, false,
       {qp25 + "=", qp25 + "=", qp25 + "=", "=DF=DF=DF=DF=DF"}},
      {"quoted-printable: soft break in ASCII text", std::string(80, 'a'), true, true, false,
       {std::string(75, 'a') + "=", std::string(5, 'a')}},
      {"quoted-printable: escape does not pass 75", std::string(73, 'a') + "\xE1", true, true, false,
       {std::string(73, 'a') + "=", "=DF"}},
      {"quoted-printable: empty line", "", true, true, false, {""}},
      {"transliteration without MIME", high80, true, false, false, {Repeat("ss", 80)}},
      {"transliteration in header mode", "Subject: \xE1x", true, true, true, {"Subject: ssx"}},
      {"transliteration splits beyond 250", std::string(200, '\x80'), true, false, false,
       {Repeat("ab", 126), Repeat("ab", 74)}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = Lines(c.line, c.eightBit, c.mime, c.header);
    EXPECT_EQ(lines, c.expected) << c.what;
    if (c.eightBit && c.mime && !c.header) {
      for (const std::string& l : lines) EXPECT_LE(l.size(), 76u) << c.what;
    }
  }
}

TEST(ExpandSenderTemplate, Escapes) {
  const NlsState nls;
  const FidoAddress origin{2, 999, 1, 5};
  static const struct {
    const char* templateText;
    const char* name;
    const char* expected;
  } cases[] = {
      {"~F.~L@~A.FIDONET.ORG", "John Smith", "John.Smith@p5.f1.n999.z2.FIDONET.ORG"},
      {"~1_~2", "John Smith", "John_Smith"},
      {"~f ~l ~a", "John Smith", "John Smith p5.f1.n999.z2"},
      {"~F|~L|", "Sysop", "Sysop||"},
      {"<~L>", "John   van Smith  ", "<van Smith>"},
      {"A~XB~", "John Smith", "AB"},
      {"~F", "~A~L x", "~A~L"},  // inserted text is not expanded again
      {"", "John Smith", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandSenderTemplate(nls, c.templateText, origin, c.name), c.expected) << c.templateText;
}

TEST(TzutcZone, OffsetsAndWhatIsNone) {
  static const struct {
    const char* value;
    const char* zone;
  } cases[] = {
      {"0100", "+0100"}, {"-0500", "-0500"}, {"+0530", "+0530"}, {"0000", "+0000"}, {"-0000", "+0000"},
      {"1245 extra", "+1245"}, {"", ""}, {"100", ""}, {"01000", ""}, {"2400", ""}, {"0160", ""},
      {"CET", ""}, {"+-100", ""}, {"01:00", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TzutcZone(c.value), c.zone) << c.value;
}

TEST(MessageIdText, SplitAtTheFirstSpace) {
  static const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"2:999/1.5@fidonet 2f4a1b3c", "<2f4a1b3c@2:999/1.5>"},
      {"2:999/1.5 2f4a1b3c extra", "<2f4a1b3c extra@2:999/1.5>"},
      {"2f4a1b3c", "<2f4a1b3c@>"},
      {"a@b c@d", "<c@a>"},
      {"123456789012345678901234 abcdefghijklmnopqrstuvwxyz", "<abcdefghijklmnopqrst@12345678901234567890>"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageIdText(c.value), c.expected) << c.value;
}

TEST(BroadcastNotice, TildesInNamesAreLiteral) {
  const NlsState nls;
  ResetOutput();
  EXPECT_EQ(BroadcastNotice(nls, "Jan Novak", "Hello"), "New mail from Jan Novak: \"Hello\"");
  EXPECT_EQ(BroadcastNotice(nls, "A~sB", "~f"), "New mail from A~sB: \"~f\"");
}

}  // namespace
}  // namespace vorlix
