// TOSS of packets as FidoNet peers write them: header months counted from 0,
// link passwords of eight characters, names shown in the console's alphabet,
// texts in the character set they declare.
#include <gtest/gtest.h>

#include "report/output.h"

#include <map>
#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using vorlix::testing::SamplePacketHeader;

// A Czech console that shows only ASCII.
const std::map<std::string, std::string> kAsciiConsole = {{"DOS_COUNTRY", "42,852"}, {"ALPHABET", "A"}};

class WireTossE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Write("alias.txt", "Jan Novak = JNOVAK\r\n");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
    inst.Mkdir("in");
    inst.Write("pmsystem.ini", "[Mail]\r\nStatic new mail directory path = MAIL\\~8\r\n");
    inst.Mkdir("MAIL/JNOVAK");
    inst.Write("vorlix.ini",
               "Address = 2:5020/99\r\n"
               "Mail exchange address = 2:5020/1\r\n"
               "Alias file = alias.txt\r\n"
               "NoticeBoards path for echos = FIDO\r\n"
               "Inbound Directory = in\r\n"
               "Keep processed packets = No\r\n"
               "Default echos CodePage = 852\r\n"
               "Mail packet password = LinkPass\r\n"
               "Time zone = +0100\r\n"
               "Log file = toss.log\r\n");
  }

  // The gateway writes the name in capitals; where names ignore case (Windows)
  // both are the one file.
  std::string Log() const {
    std::error_code ec;
    if (std::filesystem::equivalent(inst.Path("TOSS.LOG"), inst.Path("toss.log"), ec)) return inst.Read("toss.log");
    return inst.Read("TOSS.LOG") + inst.Read("toss.log");
  }

  Installation inst;
};

// A 21 December packet (month field 11) under an eight-character password:
// accepted, and shown and logged as December; the sender's name reaches the
// console in its alphabet and the log as received.
TEST_F(WireTossE2eTest, DecemberPacketWithAnEightCharacterPassword) {
  PacketBuilder p(SamplePacketHeader("linkpass"));
  p.Message("All", "Petr Dvo\xFD\xA0k", "Hi", "AREA:test\rAhoj\r").End();
  inst.Write("in/dec.pkt", p.bytes);
  PacketBuilder wrong(SamplePacketHeader("LINKPAS"));
  wrong.Message("All", "Eva", "No", "AREA:TEST\rx\r").End();
  inst.Write("in/wrong.pkt", wrong.bytes);

  RunResult r = inst.Run({"TOSS"}, kAsciiConsole);
  ASSERT_EQ(r.exitCode, vorlix::kExitRunErrors) << "wrong.pkt refused" << r.output << r.errorOutput;
  EXPECT_NE(r.output.find("+++ Packet wrong.pkt refused: wrong password, kept\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("LINKPAS"), std::string::npos) << "no password shown";
  EXPECT_NE(r.output.find("dec.pkt  2:5020/1.0-->2:5020/99.0 21.12.1994 16:03:58\n"), std::string::npos) << r.output;
  EXPECT_NE(Log().find("dec.pkt  2:5020/1.0-->2:5020/99.0 21.12.1994 16:03:58\r\n"), std::string::npos) << Log();
  EXPECT_NE(r.output.find(" test Petr Dvorak-->All   "), std::string::npos) << r.output;
  EXPECT_NE(Log().find(" test Petr Dvo\xFD\xA0k-->All   "), std::string::npos) << Log();

  // The lower-case tag files into its board, not the bad one.
  std::vector<std::string> filed = inst.List("NB/FIDO/TEST");
  EXPECT_EQ(filed.size(), 2u) << "nb.id and the message";
  EXPECT_NE(inst.Read("NB/FIDO/TEST/1D958060.cnb").find("NEWSGROUPS: test\r\n"), std::string::npos);
  EXPECT_EQ(inst.List("in"), std::vector<std::string>{"wrong.pkt"}) << "seven characters of eight are no match";
}

// A Latin-2 netmail as a news or mail gateway writes it: ^AMSGID first, then
// ^ACHRS: LATIN-2 2. Its letters arrive as they were written, declared in
// their own charset, in a code page 852 installation; names and subject are
// read the same way.
TEST_F(WireTossE2eTest, Latin2NetmailArrivesInItsOwnCharset) {
  PacketBuilder p(SamplePacketHeader("LINKPASS"));
  p.Message("Jan Novak", "Ji\xF8\xED \xC8""ern\xFD", "Zkou\xB9ka",
            "\x01MSGID: 2:5020/1 6a1b2c3d\r\x01""CHRS: LATIN-2 2\r\x01TZUTC: -0300\r"
            "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD"" k\xF9\xF2\r")
      .End();
  inst.Write("in/mail.pkt", p.bytes);
  RunResult r = inst.Run({"TOSS"}, kAsciiConsole);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  ASSERT_EQ(inst.List("MAIL/JNOVAK"), std::vector<std::string>{"6A1B2C3D.cnm"}) << r.output;
  const std::string file = inst.Read("MAIL/JNOVAK/6A1B2C3D.cnm");
  for (const char* line : {"FROM:  \"Jiri Cerny\"@2:5020/1", "SUBJECT: Zkouska", "DATE: 21 Dec 94  16:03:59 -0300",
                           "CONTENT-TYPE: text/plain; charset=ISO-8859-2", "CONTENT-TRANSFER-ENCODING: Quoted-printable",
                           "Message-ID: <6a1b2c3d@2:5020/1>"}) {
    EXPECT_NE(file.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line << "\n" << file;
  }
  EXPECT_NE(file.find("\r\n\r\nP=F8=EDli=B9 =BElu=BBou=E8k=FD k=F9=F2\r\n"), std::string::npos) << file;
  EXPECT_EQ(file.find('\x01'), std::string::npos) << "no kludge line reaches the user";
}

// UTF-8 netmail and echomail (^ACHRS: UTF-8 4, as current tossers and
// readers write it) in a code page 852 installation: each letter arrives as
// its ISO-8859-2 byte, names and subject transliterated, a character that
// Latin 2 lacks as a stand-in.
TEST_F(WireTossE2eTest, Utf8MailAndEchomailArriveLetterByLetter) {
  // "Příliš žluťoučký kůň – 5 €", "Jiří Černý", "Zkouška"
  const std::string czech = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88"
                            " \xE2\x80\x93 5 \xE2\x82\xAC";
  const std::string from = "Ji\xC5\x99\xC3\xAD \xC4\x8C" "ern\xC3\xBD";
  const std::string subject = "Zkou\xC5\xA1ka";
  const std::string chrs = "\x01" "CHRS: UTF-8 4\r";
  PacketBuilder p(SamplePacketHeader("LINKPASS"));
  p.Message("Jan Novak", from, subject, "\x01MSGID: 2:5020/1 6a1b2c3e\r" + chrs + czech + "\r")
      .Message("All", from, subject, "AREA:TEST\r\x01MSGID: 2:5020/1 6a1b2c3f\r" + chrs + czech + "\r")
      .End();
  inst.Write("in/utf8.pkt", p.bytes);
  RunResult r = inst.Run({"TOSS"}, kAsciiConsole);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  for (const char* path : {"MAIL/JNOVAK/6A1B2C3E.cnm", "NB/FIDO/TEST/6A1B2C3F.cnb"}) {
    const std::string file = inst.Read(path);
    ASSERT_FALSE(file.empty()) << path << r.output;
    for (const char* line : {"FROM:  \"Jiri Cerny\"@2:5020/1", "SUBJECT: Zkouska",
                             "CONTENT-TYPE: text/plain; charset=ISO-8859-2"}) {
      EXPECT_NE(file.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << path << ": " << line;
    }
    const std::string text = "\r\n\r\nP=F8=EDli=B9 =BElu=BBou=E8k=FD k=F9=F2 - 5 EUR\r\n";
    EXPECT_NE(file.find(text), std::string::npos) << path << "\n" << file;
  }
}

}  // namespace
