// Character sets of outgoing messages: the body by its declared charset
// whatever its transfer encoding, and encoded words of the name and subject
// headers, both into the area's code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/outgoing.h"
#include "scan/scan_fixture.h"

namespace vorlix {
namespace {

class OutgoingCharsetTest : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    config.addressDefaults = AddressDefaults{2, 480, 100};
    NactiSNMPtable(translation, 852);
  }

  // NB/1.CNB converted as echomail of CZ.PROG, in a packet of its own.
  SentMessage Convert(const std::string& text) {
    DropPacket(packet);
    for (const std::string& n : Packets()) (void)Os().files().Remove(fake.Path("out/" + n));
    WriteMessage("NB/1.CNB", text);
    EXPECT_TRUE(GenerujPacketHeader(packet, config, durable, config.mailExchangeAddress));
    EXPECT_EQ(ZpracujZpravu(scan, fake.Path("NB") + "\\", "1.CNB", "CZ.PROG", 0), 1);
    EXPECT_TRUE(ClosePacket(packet));
    SentPacket p = OnlyPacket();
    return p.messages.empty() ? SentMessage{} : p.messages[0];
  }

  // The first text line of a body (after the AREA line and the kludges).
  static std::string FirstTextLine(const SentMessage& m) {
    for (const std::string& line : BodyLines(m.body)) {
      if (line.rfind("AREA:", 0) != 0 && line.rfind("\x01", 0) != 0) return line;
    }
    return "";
  }
};

// "Příliš" in ISO-8859-2 and in code page 852.
const std::string kLatin2 = "P\xF8\xEDli\xB9";
const std::string kCp852 = "P\xFD\xA1li\xE7";

TEST_F(OutgoingCharsetTest, BodyInItsDeclaredCharsetWhateverItsTransferEncoding) {
  static const struct {
    const char* what;
    std::string headers;
    std::string body;
    std::string line;
  } cases[] = {
      {"8bit", "MIME-Version: 1.0\r\nContent-type: text/plain; charset=ISO-8859-2\r\n"
               "Content-transfer-encoding: 8bit\r\n", kLatin2, kCp852},
      {"no transfer encoding", "MIME-Version: 1.0\r\nContent-type: text/plain; charset=iso-8859-2\r\n", kLatin2,
       kCp852},
      {"no MIME-Version", "Content-type: text/plain; charset=ISO-8859-2\r\n", kLatin2, kCp852},
      // Raw 8-bit bytes and escapes in one quoted-printable line: each once.
      {"quoted-printable", "MIME-Version: 1.0\r\nContent-type: text/plain; charset=ISO-8859-2\r\n"
                           "Content-transfer-encoding: quoted-printable\r\n", "P=F8\xEDli=B9", kCp852},
      // No charset, or one without a table: the bytes as they are.
      {"no charset", "", kLatin2, kLatin2},
      {"unknown charset", "MIME-Version: 1.0\r\nContent-type: text/plain; charset=X-UNKNOWN\r\n", kLatin2,
       kLatin2},
  };
  for (const auto& c : cases) {
    SentMessage m = Convert("To: All\r\n" + c.headers + "\r\n" + c.body + "\r\n");
    EXPECT_EQ(FirstTextLine(m), c.line) << c.what;
  }
}

TEST_F(OutgoingCharsetTest, EncodedWordsOfNamesAndSubjectInTheAreaCodePage) {
  SentMessage m = Convert(
      "From: =?ISO-8859-2?Q?Ji=F8=ED_Nov=E1k?= <jnovak@admin>\r\n"
      "To: =?iso-8859-2?q?Petr_Dvo=F8=E1k?=\r\n"
      "Subject: Re: =?ISO-8859-2?B?UPjtbGm5?= =?ISO-8859-2?Q?_=BEluou=E8k=FD?= kon\r\n"
      "\r\n"
      "text\r\n");
  EXPECT_EQ(m.fromName, "Ji\xFD\xA1 Nov\xA0k");
  EXPECT_EQ(m.toName, "Petr Dvo\xFD\xA0k");
  EXPECT_EQ(m.subject, "Re: " + kCp852 + " \xA7luou\x9F" "k\xEC kon");
  EXPECT_EQ(FirstTextLine(m), "text");
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// "Příliš žluťoučký kůň" in UTF-8 and in code page 852.
const std::string kCzechUtf8 = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
const std::string kCzech852 = "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5";

// A message in UTF-8 goes out in the area's code page letter by letter, 8bit
// or quoted-printable, with its names and subject, declared ^ACHRS: CP852.
TEST_F(OutgoingCharsetTest, Utf8MessageInTheAreaCodePage) {
  const std::string mime = "MIME-Version: 1.0\r\nContent-type: text/plain; charset=UTF-8\r\n";
  static const struct {
    const char* what;
    std::string encoding;
    std::string body;
    std::vector<std::string> lines;
  } cases[] = {
      {"8bit", "Content-transfer-encoding: 8bit\r\n", kCzechUtf8 + "\r\n\xE2\x82\xAC 5, \xE4\xB8\xAD\r\n",
       {kCzech852, "EUR 5, ?"}},
      // A soft break between the two bytes of "š" and one after a whole letter.
      {"quoted-printable", "Content-transfer-encoding: quoted-printable\r\n",
       "P=C5=99=C3=ADli=C5=\r\n=A1 =C5=BElu=\r\nt\r\n", {"P\xFD\xA1li\xE7 \xA7lut"}},
      {"bad sequences", "Content-transfer-encoding: 8bit\r\n", "a\xC0\xAF" "b\xED\xA0\x80" "c\xF4\x90\x80\x80\r\n",
       {"a?b?c?"}},
  };
  for (const auto& c : cases) {
    SentMessage m = Convert("From: =?UTF-8?Q?Ji=C5=99=C3=AD_Nov=C3=A1k?= <jnovak@admin>\r\n"
                            "To: =?utf-8?b?UGV0ciBEdm/FmcOhaw==?=\r\n"
                            "Subject: =?UTF-8?Q?Zkou=C5=A1ka?=\r\n" + mime + c.encoding + "\r\n" + c.body);
    EXPECT_EQ(m.fromName, "Ji\xFD\xA1 Nov\xA0k") << c.what;
    EXPECT_EQ(m.toName, "Petr Dvo\xFD\xA0k") << c.what;
    EXPECT_EQ(m.subject, "Zkou\xE7ka") << c.what;
    std::vector<std::string> lines = BodyLines(m.body);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01" "CHRS: CP852 2"), lines.end()) << c.what;
    const auto first = std::find(lines.begin(), lines.end(), FirstTextLine(m));
    const auto count = static_cast<long>(c.lines.size());
    ASSERT_GE(lines.end() - first, count) << c.what;
    EXPECT_EQ(std::vector<std::string>(first, first + count), c.lines) << c.what;
  }
}

}  // namespace
}  // namespace vorlix
