// Tossed messages filed through the whole toss run on the test double.
#include "toss/filing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "names/address.h"
#include "netware/netware.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "packet/packet_test_builder.h"
#include "platform/file_system_wrapper.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/filing_fixture.h"
#include "toss/message_writer.h"
#include "toss/toss.h"
#include "toss/toss_fixture.h"
#include "users/recipient.h"

namespace vorlix {
namespace {

using testing::FilingTest;
using testing::PacketBuilder;

TEST_F(FilingTest, EchomailMessageFile) {
  config.internetGateway = "~F.~L@~A.FIDONET.ORG";
  std::string body =
      "AREA:TEST\r"
      "Hello there\r"
      "\x01MSGID: 2:999/1.5@fidonet 2f4a1b3c\r"
      "\x01REPLY: 2:999/2 0000abcd\r"
      "\x01PATH: 999/1 5020/1\r"
      "\x01""FMPT: 5\r"
      "SEEN-BY: 5020/1\r"
      "--- first tear\r"
      "text   \r"
      "--- GoldED 3.0\r"
      " * Origin: My Board (2:999/1.5)\r";
  std::string console = TossPacket(PacketBuilder().Message("All", "John Smith", "Hi", body).End());

  EXPECT_EQ(fake.List("nb/test"), std::vector<std::string>{"2F4A1B3C.cnb"});
  EXPECT_FALSE(fake.Exists("in/test.pkt"));
  std::vector<std::string> lines = FileLines("nb/test/2F4A1B3C.cnb");
  const std::vector<std::string> header = {
      "RECEIVED: from 2:5020/99 by ADMIN (Vorlix 0.21\xE1); 21 Dec 1994 16:03:58 +0100",
      ("RECEIVED: from 999/1 5020/1; " + (DateText4(1994, 12, 21) + " " + TimeText(16, 3, 58)).substr(0, 20)),
      "To:   All",
      "NEWSGROUPS: TEST",
      "FROM:  \"John Smith\"@2:999/1.5@fidonet",
      "Reply-to: \"John Smith\"NB:FIDO.TEST",
      "Sender: John.Smith@p5.f1.n999.z2.FIDONET.ORG",
      "Organization: My Board ",
      "DATE: 21 Dec 94  16:03:59 +0100",
      "SUBJECT: Hi",
      "X-MAILER: GoldED 3.0",
      "MIME-VERSION: 1.0",
      "CONTENT-TYPE: text/plain; charset=US-ASCII",
      "CONTENT-TRANSFER-ENCODING: 7BIT",
      "Message-ID: <2f4a1b3c@2:999/1.5>",
      "In-Reply-To: <0000abcd@2:999/2>",
  };
  EXPECT_EQ(Header(lines), header);
  EXPECT_EQ(Body(lines), (std::vector<std::string>{"Hello there", "--- first tear", "text", ""}));
  EXPECT_NE(console.find("\n                       TEST John Smith-->All   2F4A1B3C\n"), std::string::npos) << console;
  uint8_t attributes = 0xFF;
  EXPECT_EQ(Os().files().GetAttributes(fake.Path("nb/test/2F4A1B3C.cnb"), &attributes), kDosOk);
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(toss.filedMessages, 1u);
}

TEST_F(FilingTest, HeaderLineConditions) {
  const struct {
    const char* what;
    std::function<void()> setup;
    std::string body;
    std::vector<std::string> present;
    std::vector<std::string> absent;  // line beginnings
  } cases[] = {
      {"plain", [] {}, "AREA:TEST\rx\r", {"FROM:  \"Jan\"@2:5020/7.0", "Reply-to: \"Jan\"NB:FIDO.TEST"},
       {"Sender:", "Organization:", "Comment:", "X-MAILER", "Message-ID", "In-Reply-To",
        }},
      {"gateway in use", [this] { run.gatewayInUse = true; }, "AREA:TEST\rx\r", {"FROM:  FIDO/\"Jan\"@2:5020/7.0"}, {}},
      {"origin as comment", [this] { config.originToOrganization = false; }, "AREA:TEST\rx\r * Origin: (1:2/3)\r",
       {"Comment: "}, {"Organization:"}},
      {"VIA when no tear line", [] {}, "AREA:TEST\rx\r\x01VIA: tosser 1\r\x01PID: other\r", {"X-MAILER: tosser 1"}, {}},
      {"no MIME", [] {}, "AREA:LATIN\rx\r", {}, {"MIME-VERSION", "CONTENT-TYPE", "CONTENT-TRANSFER-ENCODING"}},
      {"8-bit in a MIME area", [] {}, "AREA:TEST\r\xE1\r",
       {"CONTENT-TYPE: text/plain; charset=ISO-8859-1", "CONTENT-TRANSFER-ENCODING: Quoted-printable"}, {}},
      {"FMPT out of range", [] {}, "AREA:TEST\rx\r\x01""FMPT: 70000\r", {"FROM:  \"Jan\"@2:5020/7.0"}, {}},
      {"FMPT", [] {}, "AREA:TEST\rx\r\x01""FMPT: 12\r", {"FROM:  \"Jan\"@2:5020/7.12"}, {}},
      {"FMPT without a colon", [] {}, "AREA:TEST\rx\r\x01""FMPT 12\r", {"FROM:  \"Jan\"@2:5020/7.12"}, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    for (const char* dir : {"nb/test", "nb/latin"}) {
      for (const std::string& f : fake.List(dir)) (void)Os().files().Remove(fake.Path(std::string(dir) + "/" + f));
    }
    c.setup();
    TossPacket(PacketBuilder().Message("All", "Jan", "Subject\rInjected: yes", c.body).End());
    std::vector<std::string> files;
    for (const char* dir : {"nb/test", "nb/latin"}) {
      for (const std::string& f : fake.List(dir)) files.push_back(std::string(dir) + "/" + f);
    }
    ASSERT_EQ(files.size(), 1u) << c.what;
    std::vector<std::string> header = Header(FileLines(files[0]));
    EXPECT_NE(std::find(header.begin(), header.end(), "SUBJECT: Subject Injected: yes"), header.end()) << c.what;
    EXPECT_EQ(std::count_if(header.begin(), header.end(), [](const std::string& l) { return l.rfind("RECEIVED", 0) == 0; }),
              1)
        << c.what;
    for (const std::string& line : c.present) {
      EXPECT_NE(std::find(header.begin(), header.end(), line), header.end()) << c.what << ": " << line;
    }
    for (const std::string& start : c.absent) {
      for (const std::string& line : header) EXPECT_NE(line.rfind(start, 0), 0u) << c.what << ": " << line;
    }
  }
}

TEST_F(FilingTest, TargetsAndNumbers) {
  fake.WriteFile("nb/test/1D958061.CNB", "someone else's");
  TossPacket(PacketBuilder()
                 .Message("All", "A", "one", "AREA:TEST\rx\r")
                 .Message("All", "B", "two", "AREA:TEST\ry\r")
                 .Message("All", "C", "lost", "AREA:NOWHERE\rz\r")
                 .Message("Jan Novak", "D", "mail", "\x01MSGID: 1:2/3 1\rw\r")
                 .End());
  EXPECT_EQ(fake.List("nb/test"), (std::vector<std::string>{"1D958060.cnb", "1D958061.CNB", "1D958062.cnb"}));
  EXPECT_EQ(Body(FileLines("nb/test/1D958062.cnb")), (std::vector<std::string>{"y", ""}));
  EXPECT_EQ(fake.ReadFile("nb/test/1D958061.CNB"), "someone else's");
  EXPECT_EQ(run.renamingCount, 2);

  std::vector<std::string> bad = FileLines("nb/bad/1D958060.cnb");
  EXPECT_NE(std::find(bad.begin(), bad.end(), "NEWSGROUPS: NOWHERE"), bad.end());
  EXPECT_NE(std::find(bad.begin(), bad.end(), "Reply-to: \"C\"NB:FIDO.BAD"), bad.end());

  // Netmail: a kludge in the first body line is one like any other; its
  // MSGID numbers the file.
  std::vector<std::string> mail = FileLines("mail/jnovak/00000001.cnm");
  EXPECT_NE(std::find(mail.begin(), mail.end(), "Reply-to: \"D\"NB:"), mail.end());
  EXPECT_NE(std::find(mail.begin(), mail.end(), "Message-ID: <1@1:2/3>"), mail.end());
  for (const std::string& l : Header(mail)) EXPECT_NE(l.rfind("NEWSGROUPS", 0), 0u);
  EXPECT_EQ(Body(mail), (std::vector<std::string>{"w", ""}));
}

// Tossers put ^AINTL (or ^AMSGID) first in netmail: no kludge line reaches
// the user's mail, and the kludges of the first line count. A tear line
// there is still text.
TEST_F(FilingTest, NetmailKludgesWhereverTheyStand) {
  TossPacket(PacketBuilder()
                 .Message("Jan Novak", "A", "intl first",
                          "\x01INTL 2:5020/99 2:5020/7\r\x01MSGID: 2:5020/7 abcd0001\r\x01TZUTC: 0200\rHello\r")
                 .Message("Jan Novak", "B", "msgid first", "\x01MSGID: 2:5020/7.3 abcd0002\rText\r\x01PID: x\r")
                 .Message("Jan Novak", "C", "tear first", "--- not a tear line\rbye\r")
                 .End());
  std::vector<std::string> first = FileLines("mail/jnovak/ABCD0001.cnm");
  EXPECT_EQ(Body(first), (std::vector<std::string>{"Hello", ""}));
  std::vector<std::string> header = Header(first);
  EXPECT_NE(std::find(header.begin(), header.end(), "DATE: 21 Dec 94  16:03:59 +0200"), header.end());
  std::vector<std::string> second = FileLines("mail/jnovak/ABCD0002.cnm");
  EXPECT_EQ(Body(second), (std::vector<std::string>{"Text", ""}));
  header = Header(second);
  EXPECT_NE(std::find(header.begin(), header.end(), "FROM:  \"B\"@2:5020/7.3"), header.end());
  EXPECT_NE(std::find(header.begin(), header.end(), "DATE: 21 Dec 94  16:03:59 +0100"), header.end());
  EXPECT_EQ(Body(FileLines("mail/jnovak/1D958060.cnm")),
            (std::vector<std::string>{"--- not a tear line", "bye", ""}));
}

TEST_F(FilingTest, BodyLinesLeftOutAndKept) {
  config.rightMargin = 30;
  config.ignoreSeenBy = false;
  TossPacket(PacketBuilder()
                 .Message("All", "A", "s",
                          "AREA:UU\r"
                          "section 1 of 2\r"
                          "\r"
                          "begin 644 file.zip\r"
                          "M1234\r"
                          "\r"
                          "end\r"
                          "sum 1234\r"
                          "\r"
                          "SEEN-BY: 5020/1\r"
                          " * Origin: A rather long board name here (2:5020/7)\r"
                          "\x01PATH: 5020/7\r")
                 .End());
  std::vector<std::string> lines = FileLines("nb/uu/1D958060.cnb");
  EXPECT_EQ(Body(lines), (std::vector<std::string>{"section 1 of 2", " ", "begin 644 file.zip", "M1234", "end",
                                                   " ", "sum 1234", "", "SEEN-BY: 5020/1", ""}));
  std::vector<std::string> header = Header(lines);
  EXPECT_NE(std::find(header.begin(), header.end(), "Organization: A rather long board name here "), header.end());
}

TEST_F(FilingTest, NoBoardAtAllKeepsThePacketWhole) {
  areas = AreaTable{};
  std::string console = TossPacket(PacketBuilder()
                                       .Message("Jan Novak", "A", "netmail first", "x\r")
                                       .Message("All", "B", "echo", "AREA:TEST\rx\r")
                                       .Message("Jan Novak", "C", "netmail after", "y\r")
                                       .End());
  EXPECT_TRUE(fake.Exists("in/test.pkt"));
  EXPECT_TRUE(fake.List("mail/jnovak").empty());
  EXPECT_NE(console.find("\n+++ No noticeboard for area TEST, nor a board for bad messages: packet test.pkt kept "
                         "for a later run\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("netmail after"), std::string::npos);
  EXPECT_EQ(console.find("Packet test.pkt kept"), std::string::npos) << console;
}

TEST_F(FilingTest, NamesTakenMeanwhileAndLeftovers) {
  fake.WriteFile("nb/test/.vorlix-0000ABCD.tmp", "killed run");
  fake.WriteFile("nb/test/.vorlix-keep.tmp", "not ours");
  toss.filer = [this](IncomingMessage& m) {
    ZpracujDopis(context, m);
    fake.WriteFile("nb/test/1D958060.cnb", "written meanwhile");
  };
  TossPacket(PacketBuilder().Message("All", "A", "s", "AREA:TEST\rx\r").End());
  EXPECT_EQ(fake.List("nb/test"),
            (std::vector<std::string>{".vorlix-keep.tmp", "1D958060.cnb", "1D958061.cnb"}));
  EXPECT_EQ(fake.ReadFile("nb/test/1D958060.cnb"), "written meanwhile");
  EXPECT_EQ(run.renamingCount, 1);
}

// The packet stays and is tossed again whole: nothing of it is named, and
// no temporary file of it is left.
TEST_F(FilingTest, StopInTheMiddleLeavesNothingOfThePacket) {
  int calls = 0;
  toss.filer = [&](IncomingMessage& m) {
    if (calls++ == 0) {
      ZpracujDopis(context, m);
      return;
    }
    ASSERT_EQ(CreateMessageFile(context, fake.Path("nb/test"), ".cnb", m), CreateResult::kCreated);
    throw testing::ExitCalled{0};  // as StopRun would
  };
  fake.WriteFile("in/test.pkt", PacketBuilder()
                                    .Message("All", "A", "s", "AREA:TEST\rx\r")
                                    .Message("All", "B", "t", "AREA:TEST\ry\r", "22 Dec 94  10:00:00")
                                    .End()
                                    .bytes);
  EXPECT_THROW(ProvedTOSS(context), testing::ExitCalled);
  FinishPendingMessages(context);
  EXPECT_TRUE(fake.List("nb/test").empty());
  EXPECT_TRUE(fake.Exists("in/test.pkt"));
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// Kept and truncated packets: what was filed from them still gets its name.
TEST_F(FilingTest, KeptAndTruncatedPacketsNameTheirFiles) {
  config.keepPackets = true;
  PacketBuilder whole;
  whole.Message("All", "A", "s", "AREA:TEST\rx\r").End();
  TossPacket(whole);
  TossPacket(whole);
  EXPECT_EQ(fake.List("nb/test"), (std::vector<std::string>{"1D958060.cnb", "1D958061.cnb"}));
  EXPECT_TRUE(fake.Exists("in/test.pkt"));

  config.keepPackets = false;
  PacketBuilder cut;
  cut.Message("All", "B", "t", "AREA:LATIN\ry\r").Message("All", "C", "u", "AREA:LATIN\rz");  // no terminator
  TossPacket(cut, "in/cut.pkt");
  EXPECT_EQ(fake.List("nb/latin"), (std::vector<std::string>{"1D958060.cnb", "1D958061.cnb"}));
  EXPECT_TRUE(fake.Exists("in/cut.bad"));
}

// A packet that ends early is set aside only once its whole messages are on
// disk; when they could not be made durable it stays to be tossed again.
// A disk that fails the sync round: no message gets its name, the packet is
// kept whole, and the next run files everything.
TEST_F(FilingTest, FailedSyncNamesNothingKeepsThePacketAndStops) {
  fake.syncError = kDosWriteFault;
  fake.WriteFile("in/zz.pkt", PacketBuilder().Message("All", "Z", "z", "AREA:LATIN\rz\r").End().bytes);
  int exitCode = -1;
  try {
    TossPacket(
        PacketBuilder().Message("All", "A", "s", "AREA:LATIN\rx\r").Message("All", "B", "t", "AREA:LATIN\ry\r").End());
  } catch (const testing::ExitCalled& e) {
    exitCode = e.code;
  }
  const std::string console = fake.console;
  EXPECT_EQ(exitCode, kExitRunErrors) << "a disk that cannot sync stops the run, as a write error does";
  EXPECT_TRUE(fake.List("nb/latin").empty()) << console;  // the temporary files went too
  EXPECT_TRUE(fake.Exists("in/test.pkt"));
  EXPECT_EQ(console.find("zz.pkt"), std::string::npos) << "the next packet is not tried";
  const std::string temporary = "+++ Sync error " + NumberText(kDosWriteFault) + ", file=" + fake.Path("nb/latin") +
                                "\\.vorlix-";
  size_t first = console.find(temporary);
  ASSERT_NE(first, std::string::npos) << console;
  EXPECT_NE(console.find(temporary, first + 1), std::string::npos) << console;  // one line per file

  // The next run.
  fake.syncError = kDosOk;
  ResetOutput();
  FinishOnStop([this] { FinishPendingMessages(context); });
  ProvedTOSS(context);
  EXPECT_EQ(fake.List("nb/latin").size(), 3u);
  EXPECT_FALSE(fake.Exists("in/test.pkt"));
  EXPECT_FALSE(fake.Exists("in/zz.pkt"));
}

TEST_F(FilingTest, TruncatedPacketWithFailedFilesIsNotSetAside) {
  toss.filer = [this](IncomingMessage& m) {
    ZpracujDopis(context, m);
    (void)Os().files().Remove(m.outputPath);  // the file is gone before it gets its name, as on a failing disk
  };
  PacketBuilder cut;
  cut.Message("All", "B", "t", "AREA:LATIN\ry\r").Message("All", "C", "u", "AREA:LATIN\rz");  // no terminator
  std::string console = TossPacket(cut, "in/cut.pkt");
  EXPECT_TRUE(fake.List("nb/latin").empty());
  EXPECT_TRUE(fake.Exists("in/cut.pkt")) << console;
  EXPECT_FALSE(fake.Exists("in/cut.bad"));
  EXPECT_NE(console.find("\n+++ Packet cut.pkt kept: its messages are not safely on disk\n"), std::string::npos)
      << console;

  toss.filer = nullptr;
  ProvedTOSS(context);
  EXPECT_EQ(fake.List("nb/latin").size(), 2u);
  EXPECT_TRUE(fake.Exists("in/cut.bad"));
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// A tear line with nothing behind it is still the tear line in the second
// pass, though its trailing space goes before the line is written.
TEST_F(FilingTest, BareTearLineIsLeftOut) {
  TossPacket(PacketBuilder().Message("All", "A", "s", "AREA:TEST\rx\r--- \r").End());
  std::vector<std::string> lines = FileLines("nb/test/1D958060.cnb");
  EXPECT_EQ(Body(lines), (std::vector<std::string>{"x", ""}));
  for (const std::string& l : Header(lines)) EXPECT_NE(l.rfind("X-MAILER", 0), 0u) << l;
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// A 7-bit message in a MIME area is declared 7BIT: its long lines are
// wrapped at the right margin as plain text, never with "=" soft breaks.
TEST_F(FilingTest, SevenBitTextWrapsAtTheMarginWithoutSoftBreaks) {
  config.rightMargin = 40;
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
  TossPacket(PacketBuilder().Message("All", "A", "s", "AREA:TEST\r" + words + "\r" + std::string(50, 'x') + "=\r").End());
  std::vector<std::string> lines = FileLines("nb/test/1D958060.cnb");
  std::vector<std::string> header = Header(lines);
  EXPECT_NE(std::find(header.begin(), header.end(), "CONTENT-TRANSFER-ENCODING: 7BIT"), header.end());
  std::vector<std::string> body = Body(lines);
  std::string joined;
  for (const std::string& l : body) {
    EXPECT_LE(l.size(), 41u) << l;
    if (&l - body.data() < 2) joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, words);
  EXPECT_EQ(body.size(), 5u);
  EXPECT_EQ(body[2] + body[3], std::string(50, 'x') + "=");
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// The character set a message declares (^ACHRS:, else ^ACODEPAGE:) decides
// how its body, names and subject are read, over the area's code page. Text
// already in a MIME charset is declared with it and quoted as it is.
TEST_F(FilingTest, DeclaredCharsetReadsTheTexts) {
  static const struct {
    const char* what;
    const char* area;      // TEST: 437 with MIME; LATIN: 852 without
    std::string kludges;   // lines after the AREA line
    std::string subject;
    std::string text;      // the one body line
    const char* charset;   // in CONTENT-TYPE; nullptr: no MIME lines
    const char* subjectLine;
    const char* bodyLine;
  } cases[] = {
      {"Latin-2 in a Latin-1 area", "TEST", "\x01""CHRS: LATIN-2 2\r", "P\xF8\xEDli\xB9", "Zkou\xB9ka",
       "ISO-8859-2", "SUBJECT: Prilis", "Zkou=B9ka"},
      {"ISO name, lower case", "TEST", "\x01""CHRS: iso-8859-2 2\r", "x", "\xB9", "ISO-8859-2", "SUBJECT: x",
       "=B9"},
      {"code page 852 in a 437 area", "TEST", "\x01""CHRS: CP852 2\r", "\xE7", "Zkou\xE7ka", "ISO-8859-2",
       "SUBJECT: s", "Zkou=B9ka"},
      {"older CODEPAGE kludge", "TEST", "\x01""CODEPAGE: 852\r", "x", "\xE7", "ISO-8859-2", "SUBJECT: x", "=B9"},
      {"CHRS decides over CODEPAGE", "TEST", "\x01""CODEPAGE: 852\r\x01""CHRS: CP437 2\r", "x", "\x82",
       "ISO-8859-1", "SUBJECT: x", "=E9"},
      {"Latin-2 names over a 7-bit body", "TEST", "\x01""CHRS: LATIN-2 2\r", "P\xF8\xEDli\xB9", "plain",
       "US-ASCII", "SUBJECT: Prilis", "plain"},
      {"Latin-2 transliterated without MIME", "LATIN", "\x01""CHRS: LATIN-2 2\r", "P\xF8\xEDli\xB9",
       "Zkou\xB9ka", nullptr, "SUBJECT: Prilis", "Zkouska"},
      {"IBMPC is the area's code page", "LATIN", "\x01""CHRS: IBMPC 2\r", "x", "\xE7", nullptr, "SUBJECT: x",
       "s"},
      {"KOI8-R through the tables of 866", "TEST", "\x01""CHRS: KOI8-R 2\r", "\xF0\xD2\xC9\xD7\xC5\xD4",
       "\xF0\xD2\xC9", "KOI8-R", "SUBJECT: Privet", "=F0=D2=C9"},
      {"UTF-8 in the area's charset", "TEST", "\x01""CHRS: UTF-8 4\r", "Caf\xC3\xA9 \xC5\xA1",
       "Caf\xC3\xA9 \xC5\xA1", "ISO-8859-1", "SUBJECT: Cafe s", "Caf=E9 s"},
      {"UTF-8 without MIME", "LATIN", "\x01""CHRS: UTF-8 4\r", "x", "Caf\xC3\xA9 \xE2\x82\xAC \xC3", nullptr,
       "SUBJECT: x", "Cafe EUR ?"},
      {"unknown set: the area's code page", "TEST", "\x01""CHRS: KOI8-U 2\r", "x", "\x82", "ISO-8859-1",
       "SUBJECT: x", "=E9"},
      {"ASCII: the area's code page", "LATIN", "\x01""CHRS: ASCII 1\r", "x", "\xE7", nullptr, "SUBJECT: x", "s"},
      {"none: the area's code page", "TEST", "", "x", "\x82", "ISO-8859-1", "SUBJECT: x", "=E9"},
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string dir = std::string(c.area) == "TEST" ? "nb/test" : "nb/latin";
    TossPacket(PacketBuilder()
                   .Message("All", c.subject, c.subject, "AREA:" + std::string(c.area) + "\r" + c.kludges + c.text + "\r")
                   .End());
    std::vector<std::string> lines = FileLines(dir + "/1D958060.cnb");
    std::vector<std::string> header = Header(lines);
    EXPECT_NE(std::find(header.begin(), header.end(), c.subjectLine), header.end()) << c.what;
    const std::string from = std::string("FROM:  \"") + (c.subjectLine + 9) + "\"@2:5020/7.0";
    EXPECT_NE(std::find(header.begin(), header.end(), from), header.end()) << c.what << ": the names too";
    if (c.charset != nullptr) {
      const std::string type = std::string("CONTENT-TYPE: text/plain; charset=") + c.charset;
      EXPECT_NE(std::find(header.begin(), header.end(), type), header.end()) << c.what;
    }
    std::vector<std::string> body = Body(lines);
    ASSERT_FALSE(body.empty()) << c.what;
    EXPECT_EQ(body[0], c.bodyLine) << c.what;
    for (const std::string dirName : {"nb/test", "nb/latin"}) {
      for (const std::string& f : fake.List(dirName)) (void)Os().files().Remove(fake.Path(dirName + "/" + f));
    }
  }
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// "Příliš žluťoučký kůň" and "Zkouška" in UTF-8, and what code page 852 and
// ISO-8859-2 make of them.
const std::string kCzechUtf8 = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
const std::string kCzechQuoted = "P=F8=EDli=B9 =BElu=BBou=E8k=FD k=F9=F2";
const std::string kTestUtf8 = "Zkou\xC5\xA1ka";

// A text declared UTF-8 is written letter by letter in the board's own set:
// its MIME charset in the body, transliterated in the header lines and in a
// board without MIME. Netmail as echomail.
TEST_F(FilingTest, Utf8TextWrittenInTheBoardsSet) {
  static const struct {
    const char* what;
    bool netmail;
    bool mime;
    const char* bodyLine;
    const char* charset;  // nullptr: no MIME lines
  } cases[] = {
      {"echomail, MIME", false, true, kCzechQuoted.c_str(), "ISO-8859-2"},
      {"echomail, no MIME", false, false, "Prilis zlutoucky kun", nullptr},
      {"netmail, MIME", true, true, kCzechQuoted.c_str(), "ISO-8859-2"},
      {"netmail, no MIME", true, false, "Prilis zlutoucky kun", nullptr},
  };
  for (const auto& c : cases) {
    SetUp();
    config.defaultCodePage = 852;
    config.useMime = c.mime;
    Area("CZ", "nb/cz", 852, c.mime, false);
    const std::string kludges = std::string(c.netmail ? "" : "AREA:CZ\r") + "\x01""CHRS: UTF-8 4\r";
    const std::string to = c.netmail ? "Jan Novak" : "All";
    TossPacket(PacketBuilder()
                   .Message(to, "Karel \xC4\x8C\xC3\xADhal", kTestUtf8, kludges + kCzechUtf8 + "\r")
                   .End());
    const std::string file = c.netmail ? "mail/jnovak/1D958060.cnm" : "nb/cz/1D958060.cnb";
    std::vector<std::string> lines = FileLines(file);
    std::vector<std::string> header = Header(lines);
    EXPECT_NE(std::find(header.begin(), header.end(), "SUBJECT: Zkouska"), header.end()) << c.what;
    const std::string from = std::string("FROM:  \"Karel Cihal\"@2:5020/7.0");
    EXPECT_NE(std::find(header.begin(), header.end(), from), header.end()) << c.what;
    const std::string type = std::string("CONTENT-TYPE: text/plain; charset=") + (c.charset ? c.charset : "");
    EXPECT_EQ(std::find(header.begin(), header.end(), type) != header.end(), c.charset != nullptr) << c.what;
    std::vector<std::string> body = Body(lines);
    ASSERT_FALSE(body.empty()) << c.what;
    EXPECT_EQ(body[0], c.bodyLine) << c.what;
    for (const std::string dirName : {"nb/cz", "mail/jnovak"}) {
      for (const std::string& f : fake.List(dirName)) (void)Os().files().Remove(fake.Path(dirName + "/" + f));
    }
  }
}

// A word longer than the right margin is cut inside it; a character whose
// bytes the cut parts comes out whole on the next line, not as "?".
TEST_F(FilingTest, Utf8CharacterCutAtTheMarginStaysWhole) {
  config.rightMargin = 40;
  Area("CZ", "nb/cz", 852, true, false);
  Area("CZPLAIN", "nb/czplain", 852, false, false);
  std::string rule;
  for (int i = 0; i < 60; ++i) rule += "\xE2\x94\x80";  // box drawing, 3 bytes each
  std::string sh;
  for (int i = 0; i < 45; ++i) sh += "\xC5\xA1";
  TossPacket(PacketBuilder()
                 .Message("All", "A", "s", "AREA:CZ\r\x01""CHRS: UTF-8 4\r" + rule + "\r" + "x" + sh + "\r")
                 .Message("All", "A", "s", "AREA:CZPLAIN\r\x01""CHRS: UTF-8 4\r" + rule + "\r")
                 .End());
  // The reader's lines one after the other, quoted-printable soft breaks undone.
  std::string joined;
  for (const std::string& l : Body(FileLines("nb/cz/1D958060.cnb"))) {
    joined += !l.empty() && l.back() == '=' ? l.substr(0, l.size() - 1) : l;
  }
  std::string letters;
  for (int i = 0; i < 45; ++i) letters += "=B9";
  EXPECT_EQ(joined, std::string(60, '-') + "x" + letters);
  std::string plain;
  ASSERT_EQ(fake.List("nb/czplain").size(), 1u);
  for (const std::string& l : Body(FileLines("nb/czplain/" + fake.List("nb/czplain")[0]))) plain += l;
  EXPECT_EQ(plain, std::string(60, '-'));
}

}  // namespace
}  // namespace vorlix
