// Packets tossed by the real program into a noticeboard tree and new-mail
// directories: the message files, their names, headers, bodies and modes.
#include <gtest/gtest.h>

#include "report/output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;

const std::string kBase =
    "Address = 2:5020/99\r\n"
    "Mail exchange address = 2:5020/99\r\n"
    "Inbound Directory = in\r\n"
    "Alias file = alias.txt\r\n"
    "Areas file = areas.txt\r\n"
    "NoticeBoards path for echos = FIDO\r\n"
    "Default echos CodePage = 852\r\n"
    "Use MIME features = Yes\r\n"
    "Keep processed packets = No\r\n"
    "Board for bad messages = BAD\r\n"
    "Time zone = +0100\r\n"
    "Log file = gate.log\r\n";

class FilingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Write("alias.txt", "Jan Novak = jnovak\r\n");
    inst.Write("pmsystem.ini", "[Mail]\r\nStatic new mail directory path = MAIL\\~8\r\n");
    inst.Mkdir("MAIL/JNOVAK");
    inst.Mkdir("in");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    for (const char* board : {"TEST", "LATIN", "UUE", "BAD"}) {
      inst.Write(std::string("NB/FIDO/") + board + "/nb.id", std::string("SHORTNAME: ") + board + "\r\n");
    }
    inst.Write("areas.txt", "AREA=LATIN MIME=N\r\nAREA=UUE UU=Y MIME=N\r\n");
  }

  RunResult Toss(const std::string& extraIni, const PacketBuilder& packet, const std::vector<std::string>& args = {"TOSS"},
                 const std::map<std::string, std::string>& env = {}) {
    inst.Write("vorlix.ini", kBase + extraIni);
    inst.Write("in/1D958070.pkt", packet.bytes);
    return inst.Run(args, env);
  }

  // Lines of a message file; every line must end with CR LF.
  std::vector<std::string> File(const std::string& relative) {
    std::string bytes = inst.Read(relative);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << relative;
    EXPECT_FALSE(bytes.empty()) << relative << " is missing";
    return lines;
  }
  static std::vector<std::string> Header(const std::vector<std::string>& lines) {
    return std::vector<std::string>(lines.begin(), std::find(lines.begin(), lines.end(), ""));
  }
  static std::vector<std::string> Body(const std::vector<std::string>& lines) {
    auto blank = std::find(lines.begin(), lines.end(), "");
    return blank == lines.end() ? std::vector<std::string>() : std::vector<std::string>(blank + 1, lines.end());
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static bool HasStart(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }

  // Every file below NB and MAIL: no temporary file, no archive attribute.
  void ExpectCleanTree() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inst.dir())) {
      std::string name = entry.path().filename().string();
      EXPECT_NE(name.rfind(".vorlix-", 0), 0u) << entry.path();
      std::string ext = entry.path().extension().string();
      if (ext == ".cnb" || ext == ".cnm") {
        if (!vorlix::e2e::ArchiveAttributeIsFixed()) {
          EXPECT_FALSE(vorlix::e2e::HasArchiveAttribute(entry.path().string())) << entry.path() << " has the archive attribute";
        }
      }
    }
  }

  Installation inst;
};

TEST_F(FilingE2eTest, EchomailAreas) {
  PacketBuilder p;
  p.Message("All", "John Smith", "Plain",
            "AREA:TEST\r"
            "\x01MSGID: 2:999/1.5@fidonet 2f4a1b3c\r"
            "\x01REPLY: 2:999/2 0000abcd\r"
            "\x01PATH: 999/1 5020/1\r" +
                std::string(100, 'a') +
                "\r"
                "SEEN-BY: 5020/1 99\r"
                "--- first\r"
                "--- GoldED 3.0\r"
                " * Origin: My Board (2:999/1.5)\r")
      .Message("All", "Petr", "Accents", "AREA:TEST\rDobr\xA0 zpr\xA0va = " + std::string(40, '\x82') + "\r")
      .Message("All", "Petr", "Latin", "AREA:LATIN\rDobr\xA0 zpr\xA0va\r")
      .Message("All", "Eva", "Lost", "AREA:NO.SUCH\rwhere?\r")
      .Message("All", "Eva", "Again", "AREA:NO.SUCH\rtwice\r")
      .Message("All", "Uwe", "Files",
               "AREA:UUE\rsection 1 of 2\r\rbegin 644 a.zip\rM2345\r\rend\rsum 99\r\rbye\r")
      .End();
  RunResult r = Toss("Ignore SEEN-BY's = No\r\nDefault right margin = 120\r\n", p, {"TOSS", "X"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_FALSE(inst.Exists("in/1D958070.pkt"));
  EXPECT_NE(r.output.find("# pocet prejmenovani = 1\n"), std::string::npos) << r.output;

  EXPECT_EQ(inst.List("NB/FIDO/TEST"), (std::vector<std::string>{"1D958060.cnb", "2F4A1B3C.cnb", "nb.id"}));
  std::vector<std::string> first = File("NB/FIDO/TEST/2F4A1B3C.cnb");
  std::vector<std::string> header = Header(first);
  ASSERT_GE(header.size(), 2u);
  EXPECT_EQ(header[0].rfind("RECEIVED: from 2:5020/99 by  (Vorlix 0.21\xE1); ", 0), 0u) << header[0];
  EXPECT_EQ(header[0].substr(header[0].size() - 6), " +0100");
  EXPECT_EQ(header[1].rfind("RECEIVED: from 999/1 5020/1; ", 0), 0u) << header[1];
  const std::vector<std::string> rest = {
      "To:   All",
      "NEWSGROUPS: TEST",
      "FROM:  \"John Smith\"@2:999/1.5@fidonet",
      "Reply-to: \"John Smith\"NB:FIDO.TEST",
      "Organization: My Board ",
      "DATE: 21 Dec 94  16:03:59 +0100",
      "SUBJECT: Plain",
      "X-MAILER: GoldED 3.0",
      "MIME-VERSION: 1.0",
      "CONTENT-TYPE: text/plain; charset=US-ASCII",
      "CONTENT-TRANSFER-ENCODING: 7BIT",
      "Message-ID: <2f4a1b3c@2:999/1.5>",
      "In-Reply-To: <0000abcd@2:999/2>",
  };
  EXPECT_EQ(std::vector<std::string>(header.begin() + 2, header.end()), rest);
  EXPECT_EQ(Body(first), (std::vector<std::string>{std::string(100, 'a'),
                                                   "SEEN-BY: 5020/1 99", "--- first", ""}));

  std::vector<std::string> accents = File("NB/FIDO/TEST/1D958060.cnb");
  EXPECT_TRUE(Has(accents, "CONTENT-TYPE: text/plain; charset=ISO-8859-2"));
  EXPECT_TRUE(Has(accents, "CONTENT-TRANSFER-ENCODING: Quoted-printable"));
  std::vector<std::string> body = Body(accents);
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0].rfind("Dobr=E1 zpr=E1va =3D =E9=E9", 0), 0u) << body[0];
  EXPECT_EQ(body[0].back(), '=');
  EXPECT_LE(body[0].size(), 76u);
  EXPECT_EQ(body[0].substr(0, body[0].size() - 1) + body[1], "Dobr=E1 zpr=E1va =3D " + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "=E9";
    return s;
  }());

  std::vector<std::string> latin = File("NB/FIDO/LATIN/1D958060.cnb");
  EXPECT_FALSE(HasStart(latin, "MIME-VERSION"));
  EXPECT_TRUE(Has(latin, "NEWSGROUPS: LATIN"));
  EXPECT_EQ(Body(latin), (std::vector<std::string>{"Dobra zprava", ""}));

  // Unknown areas go to the board for bad messages, each under its own tag;
  // the second of the same minute takes the next number.
  EXPECT_TRUE(Has(File("NB/FIDO/BAD/1D958060.cnb"), "NEWSGROUPS: NO.SUCH"));
  EXPECT_EQ(Body(File("NB/FIDO/BAD/1D958061.cnb")), (std::vector<std::string>{"twice", ""}));

  EXPECT_EQ(Body(File("NB/FIDO/UUE/1D958060.cnb")),
            (std::vector<std::string>{"section 1 of 2", " ", "begin 644 a.zip", "M2345", "end", " ", "sum 99", "",
                                      "bye", ""}));

  std::string log = inst.Read("GATE.LOG");
  EXPECT_NE(log.find(" " + std::string(22, ' ') + "TEST John Smith-->All   21 Dec 94  16:03:59 2F4A1B3C\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(r.output.find("\n" + std::string(23, ' ') + "TEST John Smith-->All   2F4A1B3C\n"), std::string::npos);
  ExpectCleanTree();
}

TEST_F(FilingE2eTest, RewrappedBodyAndOriginContinuation) {
  PacketBuilder p;
  p.Message("All", "Jan", "Wrap",
            "AREA:TEST\r"
            "one two three four five six seven eight nine ten\r"
            "SEEN-BY: 5020/1\r"
            " * Origin: The very long name of a board (2:5020/7)\r"
            "--- tosser\r")
      .End();
  RunResult r = Toss("Default right margin = 30\r\n", p);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> lines = File("NB/FIDO/TEST/1D958060.cnb");
  EXPECT_TRUE(Has(lines, "Organization: The very long name of a board ")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "X-MAILER: tosser"));
  EXPECT_EQ(Body(lines), (std::vector<std::string>{"one two three four five six", "seven eight nine ten", ""}));
  ExpectCleanTree();
}

TEST_F(FilingE2eTest, NetmailWithBroadcastThroughTheShell) {
  inst.Write("pmgate.sys", [] {
    std::string file(1024, '\0');
    file.replace(512 + 4, 4, "FIDO");
    return file;
  }());
  inst.Write("bindery.txt",
             "server ADMIN\n"
             "version 3\n"
             "connections 8 8\n"
             "me 5\n"
             "user 1A000003 JNOVAK \"Jan Novak\" EVERYONE\n"
             "user 1A000004 PDVORAK \"\" EVERYONE\n"
             "login 3 JNOVAK\n"
             "login 4 PDVORAK\n"
             "login 7 JNOVAK\n"
             "broadcasts " +
                 inst.Path("broadcasts.txt") + "\n");
  PacketBuilder p;
  p.Message("Jan Novak", "Petr ~s Dvorak", "Hello", "Hi Jan\r--- editor\r").End();
  RunResult r = Toss("Gateway name = FIDO\r\nInternet Gateway address = ~f.~l@~a.fidonet.org\r\n", p, {"TOSS"},
                     {{"NWSHELL", inst.Path("bindery.txt")}});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;

  EXPECT_EQ(inst.List("MAIL/JNOVAK"), std::vector<std::string>{"1D958060.cnm"});
  std::vector<std::string> lines = File("MAIL/JNOVAK/1D958060.cnm");
  std::vector<std::string> header = Header(lines);
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(header[0].rfind("RECEIVED: from 2:5020/99 by ADMIN (Vorlix 0.21\xE1); ", 0), 0u) << header[0];
  EXPECT_TRUE(Has(header, "To:   Jan Novak"));
  EXPECT_TRUE(Has(header, "FROM:  FIDO/\"Petr ~s Dvorak\"@2:5020/7.0"));
  EXPECT_TRUE(Has(header, "Reply-to: \"Petr ~s Dvorak\"NB:"));
  EXPECT_TRUE(Has(header, "Sender: Petr.~s Dvorak@p0.f7.n5020.z2.FIDONET.ORG"));
  EXPECT_FALSE(HasStart(header, "NEWSGROUPS"));
  EXPECT_EQ(Body(lines), (std::vector<std::string>{"Hi Jan", ""}));

  std::string notices = inst.Read("broadcasts.txt");
  const std::string notice = "New mail from Petr ~s Dvorak: \"Hello\"";
  EXPECT_EQ(notices, "3\t" + notice + "\n7\t" + notice + "\n");
  ExpectCleanTree();
}

// Netmail to a name that no alias knows: the sysop's mail, said on the
// console and in the log; without a sysop alias the packet waits. Never the
// bare mail root, which nobody reads.
TEST_F(FilingE2eTest, UnknownNetmailRecipientGoesToTheSysOp) {
  inst.Mkdir("MAIL/SYSOP");
  PacketBuilder p;
  p.Message("Nobody Known", "Eva", "Netmail", "to whom\r").End();
  RunResult r = Toss("", p);
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output << r.errorOutput;
  const std::string kept = "+++ No new-mail directory for Nobody Known: packet 1D958070.pkt kept for a later run";
  EXPECT_NE(r.output.find(kept + "\n"), std::string::npos) << r.output;
  EXPECT_NE(inst.Read("GATE.LOG").find(kept + "\r\n"), std::string::npos);
  EXPECT_TRUE(inst.Exists("in/1D958070.pkt"));
  for (const std::string& name : inst.List("MAIL")) EXPECT_TRUE(name == "JNOVAK" || name == "SYSOP") << name;
  EXPECT_TRUE(inst.List("MAIL/SYSOP").empty());

  r = Toss("SysOp's alias = sysop\r\n", p);
  EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output << r.errorOutput;
  const std::string line = "Netmail to Nobody Known, who is no local user, goes to SYSOP";
  EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << r.output;
  EXPECT_NE(inst.Read("GATE.LOG").find(line + "\r\n"), std::string::npos);
  ASSERT_EQ(inst.List("MAIL/SYSOP").size(), 1u);
  EXPECT_NE(inst.Read("MAIL/SYSOP/" + inst.List("MAIL/SYSOP")[0]).find("to whom"), std::string::npos);
  EXPECT_FALSE(inst.Exists("in/1D958070.pkt"));
}

// Only AREA lines and no noticeboard for them: not even the board for bad
// messages has a directory, so nothing is filed and the packet waits.
TEST_F(FilingE2eTest, NoBoardKeepsThePacket) {
  inst.Write("areas.txt", "AREA=ELSEWHERE\r\n");
  PacketBuilder p;
  p.Message("Jan Novak", "Eva", "Netmail", "first\r").Message("All", "Eva", "Echo", "AREA:TEST\rx\r").End();
  RunResult r = Toss("NoticeBoards path for echos = NOTHING\r\n", p);
  ASSERT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output << r.errorOutput;
  EXPECT_TRUE(inst.Exists("in/1D958070.pkt"));
  const std::string line =
      "+++ No noticeboard for area TEST, nor a board for bad messages: packet 1D958070.pkt kept for a later run";
  EXPECT_NE(r.output.find("\n" + line + "\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("+++ Packet"), std::string::npos) << r.output;
  EXPECT_NE(inst.Read("GATE.LOG").find(line + "\r\n"), std::string::npos);
  EXPECT_EQ(inst.List("MAIL/JNOVAK"), std::vector<std::string>{});
  EXPECT_EQ(inst.List("NB/FIDO/TEST"), std::vector<std::string>{"nb.id"});
  ExpectCleanTree();
}

}  // namespace
