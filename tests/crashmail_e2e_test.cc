// The gateway and crashmail (Debian's tosser, run as a black box) as point
// and boss: our SCAN and NETMAIL packets tossed by crashmail into *.msg
// bases, crashmail's packets tossed by us, and a message that goes through
// crashmail and comes back.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "e2e.h"
#include "peer_gateway.h"
#include "peers.h"

namespace {

using vorlix::e2e::Crashmail;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::e2e::StoredMessage;
using vorlix::e2e::kCzechCp852;
using vorlix::e2e::kCzechLatin2;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CrashmailE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer.missing().empty()) GTEST_SKIP() << peer.missing();
    vorlix::e2e::MakeGateway(inst);
  }

  // SCAN or NETMAIL on our side, the packet tossed by crashmail.
  void SendToPeer(const std::vector<std::string>& args) {
    RunResult r = inst.Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    std::vector<std::string> packets = vorlix::e2e::GatewayPackets(inst);
    ASSERT_EQ(packets.size(), 1u) << r.output;
    peer.Deliver(packets[0]);
    tossed = peer.Toss();
    ASSERT_EQ(tossed.exitCode, 0) << tossed.output;
  }

  Installation inst;
  Crashmail peer{inst};
  RunResult tossed;
};

TEST_F(CrashmailE2eTest, EchomailArrivesInItsAreasWithNamesDateAndLetters) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG", "R50"});
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Programming",
                                                      kCzechLatin2 + "\r\nsecond line\r\n"));
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/R50/0000000B.CNB",
                           vorlix::e2e::Latin2Message("jnovak@admin", "Petr Dvorak", "Region", "About R50\r\n"));
  SendToPeer({"SCAN"});

  std::vector<StoredMessage> cz = peer.Messages("CZ.PROG");
  ASSERT_EQ(cz.size(), 1u) << tossed.output << peer.Log();
  EXPECT_EQ(cz[0].fromName, "Jan Novak");
  EXPECT_EQ(cz[0].toName, "All");
  EXPECT_EQ(cz[0].subject, "Programming");
  EXPECT_EQ(cz[0].date, "21 Dec 94  16:03:58");
  // The area's code page reaches the peer byte for byte.
  EXPECT_TRUE(Contains(cz[0].text, "\r" + kCzechCp852 + "\rsecond line\r")) << cz[0].text;
  EXPECT_TRUE(Contains(cz[0].text, "\r * Origin: Test Point (2:480/100.7)\r")) << cz[0].text;

  std::vector<StoredMessage> r50 = peer.Messages("R50");
  ASSERT_EQ(r50.size(), 1u) << peer.Log();
  EXPECT_EQ(r50[0].fromName, "Jan Novak");
  EXPECT_EQ(r50[0].toName, "Petr Dvorak");
  EXPECT_TRUE(Contains(r50[0].text, "About R50\r")) << r50[0].text;
  EXPECT_TRUE(peer.Messages("BAD").empty()) << peer.Log();
}

TEST_F(CrashmailE2eTest, NetmailReachesTheNetmailAreaOfItsNode) {
  peer.Configure({{"2:480/100.7", ""}}, {});
  inst.Write("mail/NETMAIL.MSG",
             "From: Jan Novak <JNOVAK@ADMIN>\r\n"
             "To: FIDO/\"Sys Op\"@2:480/1\r\n"
             "Subject: Hello boss\r\n"
             "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
             "MIME-Version: 1.0\r\n"
             "Content-type: text/plain; charset=ISO-8859-2\r\n"
             "Content-transfer-encoding: 8bit\r\n"
             "\r\n"
             "Netmail text\r\n" + kCzechLatin2 + "\r\n");
  SendToPeer({"NETMAIL", "mail/NETMAIL.MSG"});

  std::vector<StoredMessage> net = peer.Messages("NETMAIL");
  ASSERT_EQ(net.size(), 1u) << tossed.output << peer.Log();
  EXPECT_EQ(net[0].fromName, "Jan Novak");
  EXPECT_EQ(net[0].toName, "Sys Op");
  EXPECT_EQ(net[0].subject, "Hello boss");
  EXPECT_EQ(net[0].date, "21 Dec 94  16:03:58");
  EXPECT_EQ(net[0].origNet, 480);
  EXPECT_EQ(net[0].origNode, 100);
  EXPECT_EQ(net[0].destNet, 480);
  EXPECT_EQ(net[0].destNode, 1);
  EXPECT_TRUE(Contains(net[0].text, "\x01" "FMPT 7\r")) << net[0].text;
  // In the default echo code page, and saying so.
  EXPECT_TRUE(Contains(net[0].text, "Netmail text\r" + kCzechCp852 + "\r")) << net[0].text;
  EXPECT_TRUE(Contains(net[0].text, "\x01" "CHRS: CP852 2\r")) << net[0].text;
  EXPECT_TRUE(peer.Messages("BAD").empty()) << peer.Log();
}

// Two copies of one board message (two recipients) and two files of the
// same name in two boards: a tosser that checks duplicates by MSGID files
// every one of them.
TEST_F(CrashmailE2eTest, NoMessageIsTakenForADuplicate) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG", "R50"});
  vorlix::e2e::PostToBoard(
      inst, "NB/FIDO/CZPROG/0000000A.CNB",
      vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "Eva Nova, Karel Novy", "Two", "x\r\n"));
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/R50/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Same name", "y\r\n"));
  SendToPeer({"SCAN"});

  std::vector<StoredMessage> cz = peer.Messages("CZ.PROG");
  ASSERT_EQ(cz.size(), 2u) << tossed.output << peer.Log();
  EXPECT_EQ(cz[0].toName, "Eva Nova");
  EXPECT_EQ(cz[1].toName, "Karel Novy");
  EXPECT_EQ(peer.Messages("R50").size(), 1u) << peer.Log();
  EXPECT_TRUE(peer.Messages("BAD").empty()) << peer.Log();
  EXPECT_TRUE(Contains(tossed.output, "Duplicate messages:      0")) << tossed.output;
}

// crashmail names the month of the packet header in its log: FTS-0001
// counts months from 0.
TEST_F(CrashmailE2eTest, PacketDateShowsTheTrueMonth) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "When", "now\r\n"));
  std::time_t now = std::time(nullptr);
  SendToPeer({"SCAN"});
  std::time_t after = std::time(nullptr);

  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The peers run on UTC, as our runs do.
  std::tm first{}, last{};
  gmtime_r(&now, &first);
  gmtime_r(&after, &last);
  const std::string month = std::string("-") + kMonths[first.tm_mon] + "-";
  const std::string laterMonth = std::string("-") + kMonths[last.tm_mon] + "-";
  EXPECT_TRUE(Contains(tossed.output, month) || Contains(tossed.output, laterMonth)) << tossed.output;
  EXPECT_FALSE(Contains(tossed.output, "-\?\?\?-")) << tossed.output;
}

// A link password of the full eight characters of the packet header, both
// ways: crashmail checks ours, we check crashmail's.
TEST_F(CrashmailE2eTest, EightCharacterPacketPasswordBothWays) {
  vorlix::e2e::MakeGateway(inst, "2:480/100.7", "Mail packet password = SECRET78\r\n");
  peer.Configure({{"2:480/100.7", "SECRET78"}}, {"CZ.PROG"}, /*checkPasswords=*/true);
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Secret", "pst\r\n"));
  SendToPeer({"SCAN"});
  ASSERT_EQ(peer.Messages("CZ.PROG").size(), 1u) << tossed.output << peer.Log();

  // The message goes back out to us, with the same password.
  StoredMessage m;
  m.fromName = "Sys Op";
  m.toName = "All";
  m.subject = "Back";
  m.date = "23 Dec 25  10:11:12";
  m.text = "from the boss\r";
  m.attribute = 0x0100;  // local
  peer.Post("CZ.PROG", 5, m);
  RunResult scan = peer.Scan();
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  std::vector<std::string> back = peer.Outbound();
  ASSERT_EQ(back.size(), 1u) << scan.output << peer.Log();
  EXPECT_EQ(vorlix::e2e::ReadPeerPacketHeader(back[0]).password, "SECRET78");
  inst.Write("in/5D9A0001.pkt", back[0]);
  RunResult r = inst.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_FALSE(inst.Exists("in/5D9A0001.pkt")) << r.output;
  std::vector<std::string> tossedHere = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(tossedHere.size(), 1u) << r.output;
  EXPECT_TRUE(Contains(tossedHere[0], "from the boss\r\n")) << tossedHere[0];
}

}  // namespace

// What Pegasus Mail writes in MIME form reaches the peer as plain FidoNet
// text in the area's code page: encoded words decoded (RFC 2047), soft line
// breaks joined (RFC 2045), a raw 8-bit body translated by its charset.
TEST_F(CrashmailE2eTest, MimeFormsArriveAsTextInTheAreaCodePage) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           "From: Jan Novak <JNOVAK@ADMIN>\r\n"
                           "To: =?ISO-8859-2?Q?Petr_Dvo=F8=E1k?=\r\n"
                           "Subject: =?ISO-8859-2?B?WmtvdblrYQ==?=\r\n"
                           "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-type: text/plain; charset=ISO-8859-2\r\n"
                           "Content-transfer-encoding: quoted-printable\r\n"
                           "\r\n"
                           "A long line that was sp=\r\nlit by a soft break.\r\n");
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000B.CNB",
                           "From: Jan Novak <JNOVAK@ADMIN>\r\n"
                           "To: All\r\n"
                           "Subject: Raw\r\n"
                           "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-type: text/plain; charset=ISO-8859-2\r\n"
                           "Content-transfer-encoding: 8bit\r\n"
                           "\r\n" + kCzechLatin2 + "\r\n");
  SendToPeer({"SCAN"});
  std::vector<StoredMessage> cz = peer.Messages("CZ.PROG");
  ASSERT_EQ(cz.size(), 2u) << tossed.output << peer.Log();
  EXPECT_EQ(cz[0].toName, "Petr Dvo\xFD\xA0k");
  EXPECT_EQ(cz[0].subject, "Zkou\xE7ka");
  EXPECT_TRUE(Contains(cz[0].text, "\rA long line that was split by a soft break.\r")) << cz[0].text;
  EXPECT_TRUE(Contains(cz[1].text, "\r" + kCzechCp852 + "\r")) << cz[1].text;
  for (const StoredMessage& m : cz) {
    EXPECT_TRUE(Contains(m.text, "\x01" "CHRS: CP852 2\r")) << m.text;
  }
}

// An empty or unreadable Date header still gives the peer a date it can read
// (FTS-0001 "DD Mon YY  HH:MM:SS"): the file's time.
TEST_F(CrashmailE2eTest, EveryMessageCarriesAValidDate) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
  int n = 0;
  for (const char* date : {"", "tomorrow"}) {
    std::string name = "NB/FIDO/CZPROG/0000000" + std::to_string(++n) + ".CNB";
    const std::string text = "From: Jan Novak <JNOVAK@ADMIN>\r\nTo: All\r\nSubject: When\r\nDate: ";
    vorlix::e2e::PostToBoard(inst, name, text + date + "\r\n\r\ntext\r\n");
  }
  SendToPeer({"SCAN"});
  std::vector<StoredMessage> cz = peer.Messages("CZ.PROG");
  ASSERT_EQ(cz.size(), 2u) << tossed.output << peer.Log();
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const StoredMessage& m : cz) {
    ASSERT_EQ(m.date.size(), 19u) << m.date;
    bool month = false;
    for (const char* name : kMonths) month = month || m.date.substr(3, 3) == name;
    EXPECT_TRUE(month) << m.date;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(m.date[0])) && m.date[2] == ' ' && m.date[9] == ' ' &&
                m.date[10] == ' ' && m.date[13] == ':' && m.date[16] == ':')
        << m.date;
  }
}

// crashmail's side: messages its users wrote, exported by crashmail SCAN to
// the gateway and tossed by us.
class FromCrashmailE2eTest : public CrashmailE2eTest {
 protected:
  static StoredMessage Local(const std::string& from, const std::string& to, const std::string& subject,
                             const std::string& text) {
    StoredMessage m;
    m.fromName = from;
    m.toName = to;
    m.subject = subject;
    m.date = "23 Dec 25  10:11:12";
    m.text = text;
    m.origNet = 480;
    m.origNode = 1;
    m.attribute = 0x0100;  // local
    return m;
  }

  // crashmail SCAN, then our TOSS of what it sent us.
  RunResult TossFromPeer() {
    RunResult scan = peer.Scan();
    EXPECT_EQ(scan.exitCode, 0) << scan.output;
    std::vector<std::string> packets = peer.Outbound();
    EXPECT_EQ(packets.size(), 1u) << scan.output << peer.Log();
    for (size_t i = 0; i < packets.size(); ++i) inst.Write("in/5D9A000" + std::to_string(i) + ".pkt", packets[i]);
    RunResult r = inst.Run({"TOSS"});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    return r;
  }

  // A message file's header lines and its body decoded from quoted-printable.
  static void Split(const std::string& file, std::string* headers, std::string* body) {
    size_t end = file.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << file;
    *headers = file.substr(0, end + 2);
    *body = vorlix::e2e::DecodeQuotedPrintable(file.substr(end + 4));
  }
};

TEST_F(FromCrashmailE2eTest, EchomailTossesIntoOurBoardWithNamesAndLetters) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
  peer.Post("CZ.PROG", 2, Local("Sys Op", "Jan Novak", "Odpoved", kCzechCp852 + "\rdruhy radek\r"));
  RunResult r = TossFromPeer();

  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 1u) << r.output;
  std::string headers, body;
  Split(files[0], &headers, &body);
  EXPECT_TRUE(Contains(headers, "To:   Jan Novak\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "\"Sys Op\"@2:480/1")) << headers;
  EXPECT_TRUE(Contains(headers, "SUBJECT: Odpoved\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "DATE: 23 Dec 25  10:11:12")) << headers;
  EXPECT_TRUE(Contains(headers, "charset=ISO-8859-2\r\n")) << headers;
  EXPECT_EQ(body.rfind(kCzechLatin2 + "\r\ndruhy radek\r\n", 0), 0u) << body;
  EXPECT_TRUE(vorlix::e2e::MessageFiles(inst, "NB/FIDO/BAD").empty());
}

// Tosser and reader of the peer keep area tags as their sysop typed them.
TEST_F(FromCrashmailE2eTest, AreaTagInOtherLetterCaseFindsItsBoard) {
  peer.Configure({{"2:480/100.7", ""}}, {"cz.prog"});
  peer.Post("cz.prog", 2, Local("Sys Op", "All", "Case", "lower case tag\r"));
  RunResult r = TossFromPeer();
  EXPECT_EQ(vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG").size(), 1u) << r.output;
  EXPECT_TRUE(vorlix::e2e::MessageFiles(inst, "NB/FIDO/BAD").empty()) << r.output;
}

// A message declares its own character set (FTS-5003); the area's code page
// is only the default.
TEST_F(FromCrashmailE2eTest, ChrsKludgeDecidesHowTheTextIsRead) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
  peer.Post("CZ.PROG", 2, Local("Sys Op", "All", "Latin-2", "\x01" "CHRS: LATIN-2 2\r" + kCzechLatin2 + "\r"));
  RunResult r = TossFromPeer();
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 1u) << r.output;
  std::string headers, body;
  Split(files[0], &headers, &body);
  EXPECT_TRUE(Contains(headers, "charset=ISO-8859-2\r\n")) << headers;
  EXPECT_EQ(body.rfind(kCzechLatin2 + "\r\n", 0), 0u) << body;
}

// crashmail writes months from 0 (FTS-0001): our packet line and the
// Received line show the month of the packet as it was meant.
TEST_F(FromCrashmailE2eTest, PacketMonthIsReadFromZero) {
  peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
  peer.Post("CZ.PROG", 2, Local("Sys Op", "All", "Month", "when\r"));
  std::time_t before = std::time(nullptr);
  RunResult r = TossFromPeer();
  std::time_t after = std::time(nullptr);
  // Month-day-year, as country 1 writes it; the runs share the clock (UTC).
  auto date = [](std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &tm);
    return std::string(text);
  };
  auto shows = [&](const std::string& text, const std::string& lead) {
    return Contains(text, lead + date(before) + " ") || Contains(text, lead + date(after) + " ");
  };
  EXPECT_TRUE(shows(r.output, " ")) << date(before) << "\n" << r.output;
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 1u) << r.output;
  EXPECT_TRUE(shows(files[0], "; ")) << date(before) << "\n" << files[0];
}

// crashmail puts ^AINTL on the first line of a netmail: a kludge there is a
// kludge, and its MSGID numbers the message.
TEST_F(FromCrashmailE2eTest, NetmailKludgeOnTheFirstLine) {
  peer.Configure({{"2:480/100.7", ""}}, {});
  StoredMessage m = Local("Sys Op", "Jan Novak", "Netmail", "\x01MSGID: 2:480/1 1234abcd\r\x01TOPT 7\rAhoj Jane\r");
  m.destNet = 480;
  m.destNode = 100;
  peer.Post("NETMAIL", 2, m);
  RunResult r = TossFromPeer();
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "MAIL/JNOVAK");
  ASSERT_EQ(files.size(), 1u) << r.output;
  std::string headers, body;
  Split(files[0], &headers, &body);
  EXPECT_FALSE(Contains(body, "\x01")) << body;
  EXPECT_FALSE(Contains(body, "INTL")) << body;
  EXPECT_EQ(body.rfind("Ahoj Jane\r\n", 0), 0u) << body;
  EXPECT_EQ(inst.List("MAIL/JNOVAK"), std::vector<std::string>{"1234ABCD.cnm"}) << r.output;
}

// Our board, SCAN, crashmail tosses and sends it on to another point, whose
// gateway tosses it: the same text, apart from the lines the peer adds.
TEST_F(CrashmailE2eTest, RoundTripThroughThePeerKeepsTheText) {
  Installation other;
  vorlix::e2e::MakeGateway(other, "2:480/100.8", "Ignore SEEN-BY's = Yes\r\n");
  peer.Configure({{"2:480/100.7", ""}, {"2:480/100.8", ""}}, {"CZ.PROG"});
  const std::string text = kCzechLatin2 + "\r\n\r\nA second paragraph, plain.\r\n";
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "Petr Dvorak", "Round trip", text));
  SendToPeer({"SCAN"});
  std::vector<std::string> onward = peer.Outbound();
  ASSERT_EQ(onward.size(), 1u) << tossed.output << peer.Log();
  EXPECT_EQ(vorlix::e2e::ReadPeerPacketHeader(onward[0]).destPoint, 8);

  other.Write("in/5D9A0001.pkt", onward[0]);
  RunResult r = other.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> files = vorlix::e2e::MessageFiles(other, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 1u) << r.output;
  size_t end = files[0].find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << files[0];
  std::string headers = files[0].substr(0, end + 2);
  std::string body = vorlix::e2e::DecodeQuotedPrintable(files[0].substr(end + 4));
  EXPECT_TRUE(Contains(headers, "To:   Petr Dvorak\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "\"Jan Novak\"@2:480/100.7")) << headers;
  EXPECT_TRUE(Contains(headers, "SUBJECT: Round trip\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "DATE: 21 Dec 94  16:03:58")) << headers;
  EXPECT_TRUE(Contains(headers, "charset=ISO-8859-2\r\n")) << headers;
  // Our first tear line stays in the text, the second names the mailer.
  EXPECT_EQ(body, text + "--- Pegasus Mail v3.1\r\n   >>> TEST OF NEW SOFTWARE <<<\r\n\r\n") << body;
}

// Netmail to another zone: crashmail reads the zone from our ^AINTL and
// routes the message on, the INTL line kept.
TEST_F(CrashmailE2eTest, NetmailToAnotherZoneIsRoutedByItsIntl) {
  peer.Configure({{"2:480/100.7", ""}, {"2:480/100.8", ""}}, {});
  // Zone 1 goes out through the other point.
  inst.Write("crashmail/crashmail.prefs",
             inst.Read("crashmail/crashmail.prefs") + "ROUTE \"1:*/*.*\" \"2:480/100.8\" 2:480/1\n");
  inst.Write("mail/NETMAIL.MSG",
             "From: Jan Novak <JNOVAK@ADMIN>\r\n"
             "To: FIDO/\"John Smith\"@1:234/5\r\n"
             "Subject: Far away\r\n"
             "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
             "\r\n"
             "Across the sea\r\n");
  SendToPeer({"NETMAIL", "mail/NETMAIL.MSG"});
  std::vector<std::string> onward = peer.Outbound();
  ASSERT_EQ(onward.size(), 1u) << tossed.output << peer.Log();
  const std::string& packet = onward[0];
  EXPECT_EQ(vorlix::e2e::ReadPeerPacketHeader(packet).destPoint, 8);
  // The packed message behind the 58-byte packet header: net and node of the
  // far destination, our kludges, and the Via line of the node that routed it.
  EXPECT_EQ(vorlix::e2e::Word(packet, 58 + 4), 5);
  EXPECT_EQ(vorlix::e2e::Word(packet, 58 + 8), 234);
  EXPECT_TRUE(Contains(packet, "\x01INTL 1:234/5 2:480/100\r")) << packet;
  EXPECT_TRUE(Contains(packet, "\rAcross the sea\r")) << packet;
  EXPECT_TRUE(Contains(packet, "\r\x01Via 2:480/1 @")) << packet;
  EXPECT_TRUE(peer.Messages("NETMAIL").empty()) << peer.Log();
}
