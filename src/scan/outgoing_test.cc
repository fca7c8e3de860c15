#include "scan/outgoing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hex_text.h"
#include "scan/scan_fixture.h"

namespace vorlix {
namespace {

// 21 Dec 1994 16:03:58, the fake clock's default.
constexpr uint32_t kFileDate = 0x1D95807D;

class OutgoingTest : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    config.addressDefaults = AddressDefaults{2, 480, 100};
  }

  // Converts NB/<name> as echomail of `tag` (netmail when empty) in a packet
  // of its own and returns that packet.
  SentPacket Convert(const std::string& text, const std::string& tag = "CZ.PROG",
                     const std::string& name = "1A2B3C.CNB", int expectedCount = -1) {
    WriteMessage("NB/" + name, text);
    EXPECT_TRUE(GenerujPacketHeader(packet, config, durable, config.mailExchangeAddress));
    int count = ZpracujZpravu(scan, fake.Path("NB") + "\\", name, tag, kFileDate);
    EXPECT_TRUE(ClosePacket(packet));
    SentPacket p = OnlyPacket();
    if (expectedCount >= 0) {
      EXPECT_EQ(count, expectedCount);
    }
    EXPECT_EQ(static_cast<int>(p.messages.size()), count);
    EXPECT_TRUE(p.terminated);
    return p;
  }

  // The text lines of a body between the kludges and the closing lines.
  static std::vector<std::string> TextLines(const SentMessage& m) {
    std::vector<std::string> lines = BodyLines(m.body);
    size_t skip = 0;
    while (skip < lines.size() && (lines[skip].rfind("AREA:", 0) == 0 || lines[skip].rfind("\x01", 0) == 0)) ++skip;
    if (lines.size() < skip + 4) return {};
    return std::vector<std::string>(lines.begin() + static_cast<long>(skip), lines.end() - 4);
  }
};

TEST(RecipientElementTest, ElementsOfAToValue) {
  static const struct {
    const char* value;
    int k;
    const char* element;
    bool more;
  } cases[] = {
      {"Ann <a@x>, \"Doe, John\" <j@y>", 1, "Ann <a@x>", true},
      {"Ann <a@x>, \"Doe, John\" <j@y>", 2, "\"Doe, John\" <j@y>", false},
      {"Ann <a@x>, \"Doe, John\" <j@y>", 3, "", false},
      {"j@y (Doe, John), b", 1, "j@y (Doe, John)", true},
      {"j@y (Doe, John), b", 2, "b", false},
      {"a , b", 1, "a", true},
      {"\"unclosed, quote", 1, "\"unclosed, quote", false},
      {"\"unclosed, quote", 2, "", false},
      {"single", 1, "single", false},
      {"single", 2, "", false},
      {"a,,b", 2, "", true},
      {"a,,b", 3, "b", false},
  };
  auto noLine = [](std::string*) { return false; };
  for (const auto& c : cases) {
    RecipientElement e = ExtractRecipient(c.value, c.k, noLine);
    EXPECT_EQ(e.text, c.element) << c.value << " k=" << c.k;
    EXPECT_EQ(e.more, c.more) << c.value << " k=" << c.k;
    EXPECT_FALSE(e.linePending) << c.value << " k=" << c.k;
  }
}

TEST(RecipientElementTest, ContinuationLinesAndTheLineReadAhead) {
  std::vector<std::string> lines;
  size_t next = 0;
  auto reader = [&](std::string* line) {
    if (next >= lines.size()) return false;
    *line = lines[next++];
    return true;
  };

  lines = {"   b@y,", "  c@z", "Subject: x"};
  next = 0;
  RecipientElement e = ExtractRecipient("a@x,", 3, reader);
  EXPECT_EQ(e.text, "c@z");
  EXPECT_FALSE(e.more);
  EXPECT_EQ(next, 2u);  // the Subject line is the header loop's

  next = 0;
  e = ExtractRecipient("a@x,", 2, reader);
  EXPECT_EQ(e.text, "b@y");
  EXPECT_TRUE(e.more);
  EXPECT_EQ(next, 1u);

  // An empty rest followed by a line that continues nothing: that line is pending.
  lines = {"Subject: x"};
  next = 0;
  e = ExtractRecipient("a@x,", 2, reader);
  EXPECT_EQ(e.text, "");
  EXPECT_FALSE(e.more);
  ASSERT_TRUE(e.linePending);
  EXPECT_EQ(e.pendingLine, "Subject: x");

  next = 0;
  e = ExtractRecipient("", 1, reader);
  EXPECT_TRUE(e.linePending);
  EXPECT_EQ(e.pendingLine, "Subject: x");

  // A line of spaces is the end of the headers, not a continuation.
  lines = {"   ", "  body text"};
  next = 0;
  e = ExtractRecipient("a@x,", 2, reader);
  EXPECT_EQ(e.text, "");
  ASSERT_TRUE(e.linePending);
  EXPECT_EQ(e.pendingLine, "   ");
  EXPECT_EQ(next, 1u);
}

TEST(CharsetParameterTest, ValueOfTheParameterAlone) {
  const NlsState nls;
  static const struct {
    const char* contentType;
    bool present;
    const char* charset;
  } cases[] = {
      {"text/plain; charset=\"iso-8859-2\"; format=flowed", true, "ISO-8859-2"},
      {"text/plain; charset=iso-8859-2; format=flowed", true, "ISO-8859-2"},
      {"TEXT/PLAIN; CHARSET=US-ASCII", true, "US-ASCII"},
      {"text/plain; Charset = windows-1250 (comment)", true, "WINDOWS-1250"},
      {"text/plain;charset=ISO-8859-1", true, "ISO-8859-1"},
      {"text/plain; xcharset=koi8; charset=iso-8859-5", true, "ISO-8859-5"},
      {"text/plain", false, ""},
      {"text/plain; name=charset.txt", false, ""},
  };
  for (const auto& c : cases) {
    bool present = !c.present;
    EXPECT_EQ(CharsetParameter(nls, c.contentType, &present), c.charset) << c.contentType;
    EXPECT_EQ(present, c.present) << c.contentType;
  }
}

TEST(OutgoingDateTest, DateFieldTexts) {
  static const struct {
    const char* value;
    const char* field;
  } cases[] = {
      {"Wed, 21 Dec 1994 16:03:58 +0100", "21 Dec 94  16:03:58"},
      {"21 dec 1994 16:03:58 GMT", "21 Dec 94  16:03:58"},
      {"Mon, 5 Mar 2001 07:04 +0000", "05 Mar 01  07:04:00"},
      {"Sat, 01 Jan 00 00:00:00", "01 Jan 00  00:00:00"},
      {"Wed,\t21 Dec 1994\t16:03", "21 Dec 94  16:03:00"},
      // Not an Internet date: no text at all (the caller takes the file's time).
      {"Wed, 21 Dez 1994 16:03:58 +0100", ""},
      {"Wed, sometime next week", ""},
      {"32 Dec 1994 16:03:58", ""},
      {"21 Dec 1994 25:00:00", ""},
      {"tomorrow", ""},
      {"", ""},
      {"21 Dec 1994", ""},               // no time
      {"21 Dec 1994 16:03:58:07", ""},   // four parts of time
      {"21 Dec 1994 16", ""},            // one part
  };
  for (const auto& c : cases) {
    std::string field;
    EXPECT_EQ(InternetDateToFido(c.value, &field), *c.field != 0) << c.value;
    EXPECT_EQ(field, c.field) << c.value;
  }
  EXPECT_EQ(DosDateTimeToFido(kFileDate), "21 Dec 94  16:03:58");
  EXPECT_EQ(DosDateTimeToFido(PackDosDateTime(DateTime{2005, 3, 5, 7, 4, 8})), "05 Mar 05  07:04:08");
}

TEST_F(OutgoingTest, EchomailMessageByteForByte) {
  NactiSNMPtable(translation, 852);
  config.timeZone = "+0100";
  SentPacket p = Convert(
      "Received: from ADMIN by ADMIN (Mercury)\r\n"
      "From: Jan Novak <JNOVAK@ADMIN>\r\n"
      "To: All\r\n"
      "Subject: Hello world  \r\n"
      "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
      "X-mailer: Pegasus Mail v2.1\r\n"
      "\r\n"
      "First line   \r\n"
      "\r\n"
      "8-bit \xA7 as it is\r\n"
      "--- my own signature\r\n",
      "CZ.PROG", "1A2B3C.CNB", 1);
  ASSERT_EQ(p.messages.size(), 1u);
  const SentMessage& m = p.messages[0];
  EXPECT_EQ(m.header.messageType, 2);
  EXPECT_EQ(m.header.originNet, 480);
  EXPECT_EQ(m.header.originNode, 100);
  EXPECT_EQ(m.header.destinationNet, 480);
  EXPECT_EQ(m.header.destinationNode, 1);
  EXPECT_EQ(m.header.attribute, 0);
  EXPECT_EQ(m.header.cost, 0);
  EXPECT_EQ(MessageDateText(m.header), "21 Dec 94  16:03:58");
  EXPECT_EQ(m.toName, "All");
  EXPECT_EQ(m.fromName, "Jan Novak");
  EXPECT_EQ(m.subject, "Hello world");
  // The serial is the clock's; the text is declared in the area's code page
  // and its date in the configured zone (a positive offset has no sign).
  EXPECT_EQ(m.body,
            "AREA:CZ.PROG\r\x01MSGID: 2:480/100.7 2EF851EE\r\x01" "CHRS: CP852 2\r\x01TZUTC: 0100\r"
            "First line\r\r8-bit \xA7 as it is\r--- my own signature\r" +
                ClosingLines("Pegasus Mail v2.1"));
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"    Jan Novak-->All "});
}

TEST_F(OutgoingTest, OnePackedMessagePerRecipient) {
  SentPacket p = Convert(
      "From: sysop\r\n"
      "To: a, b,\r\n"
      "Subject: both\r\n"
      "\r\n"
      "Same text\r\n",
      "CZ.PROG", "ABC.CNB", 2);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].toName, "a");
  EXPECT_EQ(p.messages[1].toName, "b");  // the trailing comma adds no third copy to All
  // Each copy has an id of its own (a peer drops a second message of one id),
  // and the same text.
  const std::string first = "\x01MSGID: 2:480/100.7 " + HexLong(kFirstSerial) + "\r";
  const std::string second = "\x01MSGID: 2:480/100.7 " + HexLong(kFirstSerial + 1) + "\r";
  ASSERT_NE(p.messages[0].body.find(first), std::string::npos) << p.messages[0].body;
  ASSERT_NE(p.messages[1].body.find(second), std::string::npos) << p.messages[1].body;
  std::string copy = p.messages[1].body;
  copy.replace(copy.find(second), second.size(), first);
  EXPECT_EQ(p.messages[0].body, copy);
  EXPECT_EQ(p.messages[0].fromName, "SYSOP");
}

TEST_F(OutgoingTest, NamesFromTheHeaders) {
  static const struct {
    const char* headers;
    const char* toName;
    const char* subject;
  } cases[] = {
      {"Subject: no To\r\n", "All", "no To"},
      {"To: Jan\r\nNewsgroups: \"CZ.PROG board\"\r\n", "CZ.PROG board", ""},
      {"To: x\r\n  Subject: y\r\n", "x", ""},  // a continuation after a complete value is no header
      {"To: \r\n  Petr\r\nSubject: after\r\n", "Petr", "after"},
      {"To:\r\nSubject: read ahead\r\n", "All", "read ahead"},
      {"To: 1234567890123456789012345678901234567890\r\n"
       "Subject: 12345678901234567890123456789012345678901234567890123456789012345678901234567890\r\n",
       "12345678901234567890123456789012345", "12345678901234567890123456789012345678901234567890123456789012345678901"},
  };
  for (const auto& c : cases) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    SentPacket p = Convert(std::string(c.headers) + "\r\nbody\r\n");
    ASSERT_EQ(p.messages.size(), 1u) << c.headers;
    EXPECT_EQ(p.messages[0].toName, c.toName) << c.headers;
    EXPECT_EQ(p.messages[0].subject, c.subject) << c.headers;
    EXPECT_EQ(TextLines(p.messages[0]), std::vector<std::string>{"body"}) << c.headers;
  }
}

TEST_F(OutgoingTest, NetmailDestinationsAndKludges) {
  static const struct {
    const char* to;
    const char* toName;
    uint16_t net, node;
    const char* intl;
    const char* topt;  // the whole line: none for a node
    const char* shown;
  } cases[] = {
      {"FIDO/\"John Smith\"@2:999/1.5", "John Smith", 999, 1, "2:999/1 2:480/100", "\x01TOPT 5\r", "2:999/1.5"},
      {"Jan.Novak@2:480/31", "Jan Novak", 480, 31, "2:480/31 2:480/100", "", "2:480/31"},
      {"SYSOP", "SYSOP", 480, 1, "2:480/1 2:480/100", "", "2:480/1"},
      // Not a FidoNet address: the mail exchange carries it, and says so in INTL.
      {"john@example.com", "john", 480, 1, "2:480/1 2:480/100", "", "example.com"},
  };
  uint32_t serial = kFirstSerial;
  for (const auto& c : cases) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    fake.console.clear();
    SentPacket p = Convert(std::string("From: Petr Dvorak <PDVORAK@ADMIN>\r\nTo: ") + c.to + "\r\n\r\nHi\r\n", "",
                           "NETMAIL.MSG", 1);
    ASSERT_EQ(p.messages.size(), 1u) << c.to;
    const SentMessage& m = p.messages[0];
    EXPECT_EQ(m.toName, c.toName) << c.to;
    EXPECT_EQ(m.header.destinationNet, c.net) << c.to;
    EXPECT_EQ(m.header.destinationNode, c.node) << c.to;
    EXPECT_EQ(m.body, std::string("\x01INTL ") + c.intl + "\r\x01" "FMPT 7\r" + c.topt +
                          "\x01MSGID: 2:480/100.7 " + HexLong(serial++) + "\rHi\r" + ClosingLines(""))
        << c.to;
    EXPECT_EQ(ConsoleLines(), std::vector<std::string>{std::string("    Petr Dvorak-->") + c.toName + " " + c.shown})
        << c.to;
  }
}

TEST_F(OutgoingTest, BlankLineOfSpacesAfterAnOpenToHeaderStartsTheBody) {
  static const struct {
    const char* to;
    std::vector<std::string> toNames;
  } cases[] = {
      {"To:", {"All"}},
      {"To: a, b,", {"a", "b"}},
  };
  for (const auto& c : cases) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    SentPacket p = Convert(std::string("Subject: s\r\n") + c.to + "\r\n   \r\n  indented text\r\nNote: more\r\n");
    std::vector<std::string> toNames;
    for (const SentMessage& m : p.messages) {
      toNames.push_back(m.toName);
      EXPECT_EQ(TextLines(m), (std::vector<std::string>{"  indented text", "Note: more"})) << c.to;
    }
    EXPECT_EQ(toNames, c.toNames) << c.to;
  }
}

TEST_F(OutgoingTest, QuotedPrintableDecodedIntoTheAreaCodePage) {
  NactiSNMPtable(translation, 852);
  SentPacket p = Convert(
      "To: All\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-type: text/plain; charset=\"iso-8859-2\"; format=flowed\r\n"
      "Content-transfer-encoding: Quoted-printable\r\n"
      "\r\n"
      "P=F8=edli=B9 =\r\n"
      "dlouh=E1 =3D =ZZ =4\r\n"
      "a word cut in sp=\r\n"
      "ace, and one at=\r\n"
      "=3D\r\n"
      "nul=00byte\r\n"
      "soft at the end=\r\n");
  ASSERT_EQ(p.messages.size(), 1u);
  // A soft line break joins the next line as it stands, without a space; one
  // on the last line still leaves the tear line on a line of its own.
  EXPECT_EQ(TextLines(p.messages[0]), (std::vector<std::string>{"P\xFD\xA1li\xE7 dlouh\xA0 = =ZZ =4",
                                                                "a word cut in space, and one at=", "nulbyte",
                                                                "soft at the end"}));
}

TEST_F(OutgoingTest, NulBytesOfBodyLinesAreLeftOut) {
  using namespace std::string_literals;
  const std::string qp =
      "MIME-Version: 1.0\r\nContent-type: text/plain; charset=us-ascii\r\n"
      "Content-transfer-encoding: quoted-printable\r\n";
  static const struct {
    bool decode;
    std::string body;
    std::vector<std::string> lines;
  } cases[] = {
      {false, "a\0b  \r\nx=00y\r\nend \0 \r\nplain  \r\n"s, {"ab", "x=00y", "end ", "plain"}},
      // A NUL taken out can complete a "=00" escape, which goes too.
      {true, "a\0b  \r\n=0\0" "0z\r\nc=3D\0d\r\nplain  \r\n"s, {"ab", "z", "c=d", "plain"}},
  };
  for (const auto& c : cases) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    SentPacket p = Convert("To: All\r\n" + (c.decode ? qp : "") + "\r\n" + c.body);
    ASSERT_EQ(p.messages.size(), 1u) << c.decode;
    EXPECT_EQ(TextLines(p.messages[0]), c.lines) << c.decode;
  }
}

TEST_F(OutgoingTest, DecodingNeedsEveryMimeHeader) {
  static const struct {
    const char* headers;
    const char* line;
  } cases[] = {
      {"MIME-Version: 1.0\r\nContent-type: text/plain\r\nContent-transfer-encoding: quoted-printable\r\n", "a=3Db="},
      {"MIME-Version: 1.0\r\nContent-type: text/plain; charset=us-ascii\r\nContent-transfer-encoding: 7bit\r\n",
       "a=3Db="},
      {"Content-type: text/plain\r\nMIME-Version: 1.0\r\n", "a=b"},  // the later MIME-Version wins
      {"MIME-Version: 1.0\r\nContent-type: text/plain; charset=A-VERY-LONG-CHARSET-NAME-INDEED\r\n", "a=b"},
  };
  for (const auto& c : cases) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    SentPacket p = Convert(std::string(c.headers) + "\r\na=3Db=\r\n");
    ASSERT_EQ(p.messages.size(), 1u) << c.headers;
    EXPECT_EQ(TextLines(p.messages[0]), std::vector<std::string>{c.line}) << c.headers;
  }
}

TEST_F(OutgoingTest, DateFieldIsTheFileTimeUnlessTheDateHeaderReads) {
  static const struct {
    const char* headers;
    const char* field;
  } cases[] = {
      {"", "21 Dec 94  16:03:58"},
      {"Date:\r\n", "21 Dec 94  16:03:58"},
      {"Date: tomorrow\r\n", "21 Dec 94  16:03:58"},
      {"Date: Wed, 32 Dec 1994 16:03:58\r\n", "21 Dec 94  16:03:58"},
      {"Date: Sun, 5 Mar 1995 07:04:09 +0100\r\n", "05 Mar 95  07:04:09"},
      // A later unreadable Date does not undo a readable one.
      {"Date: Sun, 5 Mar 1995 07:04:09 +0100\r\nDate: ???\r\n", "05 Mar 95  07:04:09"},
  };
  for (const auto& c : cases) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    SentPacket p = Convert(std::string("To: All\r\n") + c.headers + "\r\nx\r\n");
    ASSERT_EQ(p.messages.size(), 1u) << c.headers;
    EXPECT_EQ(MessageDateText(p.messages[0].header), c.field) << c.headers;
  }
}

TEST_F(OutgoingTest, LongAndOddBodyLinesArriveWhole) {
  std::string longLine(300, 'x');
  SentPacket p = Convert("To: All\r\n\r\n" + longLine + std::string("\r\nzero\0byte\r\n", 13) + "\x01PID: fake\r\n");
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(TextLines(p.messages[0]), (std::vector<std::string>{longLine, "zerobyte", "\x01PID: fake"}));
}

TEST_F(OutgoingTest, MessageFromThisGatewayIsNotSent) {
  SentPacket p = Convert(
      "Received: from 2:480/1 by  (Vorlix 0.21\xE1); 21 Dec 1994 16:03:58 CET\r\n"
      "Received: from somewhere else\r\n"
      "To: All\r\n\r\nx\r\n",
      "CZ.PROG", "1A2B3C.CNB", 0);
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(Attributes("NB/1A2B3C.CNB") & kAttrArchive, kAttrArchive);
  EXPECT_TRUE(ConsoleLines().empty());

  // Only the first Received line counts.
  DropPacket(packet);
  for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
  p = Convert("Received: from ADMIN\r\nReceived: by vorlix\r\nTo: All\r\n\r\nx\r\n", "CZ.PROG", "1A2B3C.CNB", 1);
}

TEST_F(OutgoingTest, FileThatCannotBeOpenedIsReportedOnConsoleAndLog) {
  config.logFile = fake.Path("GATE.LOG");
  ASSERT_EQ(OpenLogFile(config.logFile), kDosOk);
  ASSERT_TRUE(GenerujPacketHeader(packet, config, durable, config.mailExchangeAddress));
  const std::string directory = fake.Path("NB") + "\\";
  EXPECT_EQ(ZpracujZpravu(scan, directory, "MISSING.CNB", "CZ.PROG", kFileDate), 0);
  WriteMessage("NB/THERE.CNB", "From: sysop\r\nTo: All\r\n\r\nx\r\n");
  EXPECT_EQ(ZpracujZpravu(scan, directory, "THERE.CNB", "CZ.PROG", kFileDate), 1);
  EXPECT_TRUE(ClosePacket(packet));
  CloseLogFile();
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"  " + directory + "MISSING.CNB ??????", "    SYSOP-->All "}));
  EXPECT_EQ(fake.ReadFile("GATE.LOG"), "  " + directory + "MISSING.CNB ???\r\n    SYSOP-->All \r\n");
  EXPECT_EQ(OnlyPacket().messages.size(), 1u);
}

// The progress line goes through the console's alphabet like every console
// line; the log keeps the bytes.
TEST_F(OutgoingTest, ProgressLineInTheConsoleAlphabet) {
  nls.consoleTable[0xA0] = 'a';
  config.logFile = fake.Path("GATE.LOG");
  ASSERT_EQ(OpenLogFile(config.logFile), kDosOk);
  ASSERT_TRUE(GenerujPacketHeader(packet, config, durable, config.mailExchangeAddress));
  WriteMessage("NB/THERE.CNB", "From: Pavla Dvo\xA0kov\xA0 <sysop>\r\nTo: All\r\n\r\nx\r\n");
  EXPECT_EQ(ZpracujZpravu(scan, fake.Path("NB") + "\\", "THERE.CNB", "CZ.PROG", kFileDate), 1);
  EXPECT_TRUE(ClosePacket(packet));
  CloseLogFile();
  ASSERT_EQ(OnlyPacket().messages.size(), 1u);
  const std::string from = OnlyPacket().messages[0].fromName;
  std::string shown = from;
  for (char& c : shown) {
    if (c == '\xA0') c = 'a';
  }
  EXPECT_NE(from, shown) << "the name keeps its letter in the packet";
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"    " + shown + "-->All "});
  EXPECT_EQ(fake.ReadFile("GATE.LOG"), "    " + from + "-->All \r\n");
}

}  // namespace
}  // namespace vorlix
