// The gateway and ifgate (Debian's FidoNet to Internet gateway, run as a
// black box) as point and boss: our SCAN and NETMAIL packets turned into news
// and mail by iftoss, and packets that ifmail and ifnews write from Latin-2
// mail and news tossed by us.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "peer_gateway.h"
#include "peers.h"

namespace {

using vorlix::e2e::HeaderValue;
using vorlix::e2e::Ifgate;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::e2e::kCzechLatin2;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class IfgateE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer.missing().empty()) GTEST_SKIP() << peer.missing();
    vorlix::e2e::MakeGateway(inst);
    // A peer in the West: what a message does not declare it reads as CP437.
    peer.Configure({"CZ.PROG cz.prog", "R50 fido.r50"});
  }

  // SCAN or NETMAIL on our side, the packet gated by iftoss.
  void SendToPeer(const std::vector<std::string>& args) {
    RunResult r = inst.Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    std::vector<std::string> packets = vorlix::e2e::GatewayPackets(inst);
    ASSERT_EQ(packets.size(), 1u) << r.output;
    RunResult toss = peer.Toss(packets[0]);
    ASSERT_EQ(toss.exitCode, 0) << toss.output << toss.errorOutput << peer.Log();
  }

  Installation inst;
  Ifgate peer{inst};
};

TEST_F(IfgateE2eTest, EchomailBecomesNewsInItsGroupWithNamesAndDate) {
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Programming", "About C\r\n"));
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/R50/0000000B.CNB",
                           vorlix::e2e::Latin2Message("jnovak@admin", "All", "Region", "About R50\r\n"));
  SendToPeer({"SCAN"});

  std::vector<std::string> articles = peer.Articles();
  ASSERT_EQ(articles.size(), 2u) << peer.Log();
  EXPECT_EQ(HeaderValue(articles[0], "Newsgroups"), "cz.prog");
  EXPECT_EQ(HeaderValue(articles[0], "From"), "Jan Novak <Jan.Novak@p7.f100.n480.z2.fidonet.org>");
  EXPECT_EQ(HeaderValue(articles[0], "Subject"), "Programming");
  EXPECT_EQ(HeaderValue(articles[0], "Date").rfind("Wed, 21 Dec 1994 16:03:58", 0), 0u) << articles[0];
  EXPECT_EQ(HeaderValue(articles[0], "X-FTN-AREA"), "CZ.PROG");
  EXPECT_EQ(vorlix::e2e::BodyOf(articles[0]).rfind("About C\n", 0), 0u) << articles[0];
  EXPECT_EQ(HeaderValue(articles[1], "Newsgroups"), "fido.r50");
  EXPECT_EQ(HeaderValue(articles[1], "Subject"), "Region");
}

// Our CP852 text, declared by ^ACHRS, reaches a peer whose default is CP437
// as the right letters.
TEST_F(IfgateE2eTest, EchomailLettersReadByTheirDeclaredCharacterSet) {
  vorlix::e2e::PostToBoard(
      inst, "NB/FIDO/CZPROG/0000000A.CNB",
      vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Letters", kCzechLatin2 + "\r\n"));
  SendToPeer({"SCAN"});
  std::vector<std::string> articles = peer.Articles();
  ASSERT_EQ(articles.size(), 1u) << peer.Log();
  EXPECT_EQ(HeaderValue(articles[0], "X-FTN-ORIGCHRS").rfind("CP852", 0), 0u) << articles[0];
  EXPECT_TRUE(Contains(HeaderValue(articles[0], "Content-Type"), "charset=iso-8859-2")) << articles[0];
  EXPECT_EQ(vorlix::e2e::BodyOf(articles[0]).rfind(kCzechLatin2 + "\n", 0), 0u) << articles[0];
}

// A news server drops an article whose Message-ID it has seen: every copy and
// every board needs a MSGID of its own.
TEST_F(IfgateE2eTest, EveryArticleGetsAMessageIdOfItsOwn) {
  vorlix::e2e::PostToBoard(
      inst, "NB/FIDO/CZPROG/0000000A.CNB",
      vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "Eva Nova, Karel Novy", "Two", "x\r\n"));
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/R50/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Same name", "y\r\n"));
  SendToPeer({"SCAN"});
  std::vector<std::string> articles = peer.Articles();
  ASSERT_EQ(articles.size(), 3u) << peer.Log();
  std::set<std::string> ids;
  for (const std::string& a : articles) ids.insert(HeaderValue(a, "Message-ID"));
  EXPECT_EQ(ids.size(), 3u) << ::testing::PrintToString(ids);
}

// ^ATZUTC (FTS-4008) carries our zone. iftoss keeps it in X-FTN-TZUTC and
// still writes the Date header as UTC.
TEST_F(IfgateE2eTest, TimeZoneReachesTheGateway) {
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/CZPROG/0000000A.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "All", "Zone", "z\r\n"));
  SendToPeer({"SCAN"});
  std::vector<std::string> articles = peer.Articles();
  ASSERT_EQ(articles.size(), 1u) << peer.Log();
  std::string zone = HeaderValue(articles[0], "X-FTN-TZUTC");
  if (!zone.empty() && zone[0] == '+') zone.erase(0, 1);
  EXPECT_EQ(zone, "0100") << articles[0];
}

TEST_F(IfgateE2eTest, NetmailBecomesMailForEachRecipient) {
  inst.Write("mail/NETMAIL.MSG",
             "From: Jan Novak <JNOVAK@ADMIN>\r\n"
             "To: FIDO/\"John Smith\"@2:999/1.5, FIDO/\"Sys Op\"@2:480/1\r\n"
             "Subject: Hello both\r\n"
             "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
             "MIME-Version: 1.0\r\n"
             "Content-type: text/plain; charset=ISO-8859-2\r\n"
             "Content-transfer-encoding: 8bit\r\n"
             "\r\n"
             "Netmail text\r\n" + kCzechLatin2 + "\r\n");
  SendToPeer({"NETMAIL", "mail/NETMAIL.MSG"});
  std::vector<std::string> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 2u) << peer.Log();
  EXPECT_EQ(HeaderValue(mails[0], "To"), "John Smith <John.Smith@p5.f1.n999.z2.fidonet.org>");
  EXPECT_EQ(HeaderValue(mails[1], "To"), "Sys Op <Sys.Op@f1.n480.z2.fidonet.org>");
  for (const std::string& m : mails) {
    EXPECT_EQ(HeaderValue(m, "From"), "Jan Novak <Jan.Novak@p7.f100.n480.z2.fidonet.org>") << m;
    EXPECT_EQ(HeaderValue(m, "Subject"), "Hello both") << m;
    EXPECT_EQ(vorlix::e2e::BodyOf(m).rfind("Netmail text\n" + kCzechLatin2 + "\n", 0), 0u) << m;
    EXPECT_TRUE(Contains(HeaderValue(m, "Content-Type"), "charset=iso-8859-2")) << m;
  }
  EXPECT_NE(HeaderValue(mails[0], "Message-ID"), HeaderValue(mails[1], "Message-ID"));
}

// ifgate's side: Latin-2 mail and news from the Internet, gated to FidoNet
// by ifmail and ifnews for the gateway, tossed by us.
class FromIfgateE2eTest : public IfgateE2eTest {
 protected:
  // Our TOSS of every packet ifmail or ifnews wrote.
  RunResult TossFromPeer() {
    std::vector<std::string> packets = peer.Packets();
    EXPECT_EQ(packets.size(), 1u) << peer.Log();
    for (size_t i = 0; i < packets.size(); ++i) inst.Write("in/5D9A010" + std::to_string(i) + ".pkt", packets[i]);
    RunResult r = inst.Run({"TOSS"});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    return r;
  }

  static std::string Latin2Mail(const std::string& headers, const std::string& body) {
    return "From: Karel Novy <karel@example.cz>\n" + headers +
           "Subject: Zkou\xB9ka\n"
           "Date: Tue, 23 Dec 2025 10:11:12 +0100\n"
           "Mime-Version: 1.0\n"
           "Content-Type: text/plain; charset=iso-8859-2\n"
           "Content-Transfer-Encoding: 8bit\n"
           "\n" + body;
  }

  static void Split(const std::string& file, std::string* headers, std::string* body) {
    size_t end = file.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << file;
    *headers = file.substr(0, end + 2);
    *body = vorlix::e2e::DecodeQuotedPrintable(file.substr(end + 4));
  }
};

TEST_F(FromIfgateE2eTest, Latin2NetmailReachesTheUserWithItsLetters) {
  RunResult m = peer.Mail("p7.f100.n480.z2", "Jan.Novak@p7.f100.n480.z2.fidonet.org",
                          Latin2Mail("To: Jan.Novak@p7.f100.n480.z2.fidonet.org\nMessage-ID: <a1@example.cz>\n",
                                     kCzechLatin2 + "\n"));
  ASSERT_EQ(m.exitCode, 0) << m.output << m.errorOutput << peer.Log();
  RunResult r = TossFromPeer();
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "MAIL/JNOVAK");
  ASSERT_EQ(files.size(), 1u) << r.output;
  std::string headers, body;
  Split(files[0], &headers, &body);
  EXPECT_TRUE(Contains(headers, "To:   Jan Novak\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "FROM:  \"Karel Novy\"@")) << headers;
  EXPECT_TRUE(Contains(headers, "charset=ISO-8859-2\r\n")) << headers;
  // Header lines carry the letters transliterated (it was "Zkou+ka" when
  // the subject was read as the area's code page).
  EXPECT_TRUE(Contains(headers, "SUBJECT: Zkouska\r\n")) << headers;
  // The kludges ifmail writes first are no text; the From line it adds is.
  EXPECT_FALSE(Contains(body, "\x01")) << body;
  EXPECT_TRUE(Contains(body, kCzechLatin2 + "\r\n")) << body;
}

TEST_F(FromIfgateE2eTest, Latin2NewsTossesIntoItsBoardWithItsLetters) {
  RunResult n = peer.News("p7.f100.n480.z2",
                          Latin2Mail("Newsgroups: cz.prog\nPath: news.example.cz!not-for-mail\n"
                                     "Message-ID: <n1@example.cz>\n",
                                     kCzechLatin2 + "\n"));
  ASSERT_EQ(n.exitCode, 0) << n.output << n.errorOutput << peer.Log();
  RunResult r = TossFromPeer();
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 1u) << r.output;
  std::string headers, body;
  Split(files[0], &headers, &body);
  EXPECT_TRUE(Contains(headers, "FROM:  \"Karel Novy\"@")) << headers;
  EXPECT_TRUE(Contains(headers, "NEWSGROUPS: CZ.PROG\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "SUBJECT: Zkouska\r\n")) << headers;
  EXPECT_TRUE(Contains(headers, "charset=ISO-8859-2\r\n")) << headers;
  EXPECT_TRUE(Contains(body, kCzechLatin2 + "\r\n")) << body;
  EXPECT_TRUE(vorlix::e2e::MessageFiles(inst, "NB/FIDO/BAD").empty()) << r.output;
}

// ifmail's MSGID serials are 16 hexadecimal digits, all beginning with
// ffffffff: each message is filed all the same.
TEST_F(FromIfgateE2eTest, LongSerialsLoseNoMessage) {
  for (int n = 1; n <= 3; ++n) {
    RunResult r = peer.News("p7.f100.n480.z2",
                            Latin2Mail("Newsgroups: cz.prog\nPath: news.example.cz!not-for-mail\nMessage-ID: <n" +
                                           std::to_string(n) + "@example.cz>\n",
                                       "article " + std::to_string(n) + "\n"));
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput << peer.Log();
  }
  std::vector<std::string> packets = peer.Packets();
  ASSERT_FALSE(packets.empty()) << peer.Log();
  for (size_t i = 0; i < packets.size(); ++i) inst.Write("in/5D9A020" + std::to_string(i) + ".pkt", packets[i]);
  RunResult r = inst.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 3u) << r.output << ::testing::PrintToString(inst.List("NB/FIDO/CZPROG"));
  for (int n = 1; n <= 3; ++n) {
    bool found = false;
    for (const std::string& f : files) found = found || Contains(f, "article " + std::to_string(n) + "\r\n");
    EXPECT_TRUE(found) << "article " << n;
  }
}

// ifmail on a point writes ^AFMPT 3 the FTS-4001 way, without a colon, and
// no MSGID: the sender keeps the point, so a reply reaches the point and not
// its boss.
TEST_F(FromIfgateE2eTest, SenderKeepsThePointOfItsFmpt) {
  peer.Configure({}, "cp437", "iso-8859-1", "2:480/1.3");
  RunResult m = peer.Mail("p7.f100.n480.z2", "Jan.Novak@p7.f100.n480.z2.fidonet.org",
                          "From: Karel Novy <karel@example.cz>\n"
                          "To: Jan.Novak@p7.f100.n480.z2.fidonet.org\n"
                          "Subject: From a point\n"
                          "Date: Tue, 23 Dec 2025 10:11:12 +0100\n"
                          "\n"
                          "hello\n");
  ASSERT_EQ(m.exitCode, 0) << m.output << m.errorOutput << peer.Log();
  ASSERT_TRUE(Contains(peer.Packets().empty() ? "" : peer.Packets()[0], "\x01" "FMPT 3\r")) << peer.Log();
  RunResult r = TossFromPeer();
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "MAIL/JNOVAK");
  ASSERT_EQ(files.size(), 1u) << r.output;
  std::string headers, body;
  Split(files[0], &headers, &body);
  EXPECT_TRUE(Contains(headers, "FROM:  \"Karel Novy\"@2:480/1.3\r\n")) << headers;
  EXPECT_FALSE(Contains(body, "\x01")) << body;
}

}  // namespace
