// SCAN and NETMAIL as a sysop runs them: packets read back with our own
// packet reader and tossed by ourselves into a second installation (the
// peer tossers read them in crashmail_e2e_test.cc and ifgate_e2e_test.cc).
#include <gtest/gtest.h>

#include "report/output.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "e2e.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "platform/platform.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

struct ReadMessage {
  vorlix::PackedMessageHeader header;
  std::string toName, fromName, subject;
  std::vector<std::string> lines;
};

struct ReadPacket {
  vorlix::PacketHeader header;
  std::vector<ReadMessage> messages;
  bool complete = false;  // ended by its terminator
};

// The packet through the reader the toss uses.
ReadPacket Decode(const std::string& hostPath) {
  ReadPacket p;
  std::unique_ptr<vorlix::ByteFile> file;
  if (vorlix::Os().files().Open(hostPath, vorlix::OpenMode::kRead, &file) != vorlix::kDosOk) {
    ADD_FAILURE() << "cannot open " << hostPath;
    return p;
  }
  vorlix::PacketReader reader;
  vorlix::OpenBuffFile(reader.buffer, *file);
  vorlix::FillBuffer(reader.buffer);
  if (vorlix::ReadPacketHeader(reader)) {
    p.header = reader.header;
    vorlix::NextMessage next;
    while ((next = vorlix::ReadNextMessage(reader)) == vorlix::NextMessage::kMessage) {
      ReadMessage m{reader.messageHeader, reader.toName, reader.fromName, reader.subject, {}};
      vorlix::PacketBuffer& b = reader.buffer;
      b.endOfText = false;
      // At 255 the lines come as they are, not rewrapped.
      while (!b.endOfText) m.lines.push_back(vorlix::ReadBodyLine(b, 255));
      if (!m.lines.empty() && m.lines.back().empty()) m.lines.pop_back();  // the NUL after the last CR
      p.messages.push_back(m);
    }
    p.complete = next == vorlix::NextMessage::kEnd && reader.faults.empty();
  }
  vorlix::FreeBuff(reader.buffer);
  (void)file->Close();  // everything was read: a close error changes nothing read
  return p;
}

std::vector<std::string> Closing(const std::string& mailer) {
  return {"--- " + mailer, "--- Vorlix 0.21\xE1", "   >>> TEST OF NEW SOFTWARE <<<",
          " * Origin: Test Point (2:480/100.7)"};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool HasLine(const std::string& output, const std::string& line) {
  for (const std::string& l : Installation::Lines(output)) {
    if (l == line) return true;
  }
  return false;
}

class ScanE2eTest : public ::testing::Test {
 protected:
  static void Tree(const Installation& inst) {
    inst.Write("alias.txt", "Jan Novak = JNOVAK\r\n");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/CZPROG/nb.id", "SHORTNAME: CZ^PROG\r\n");
    inst.Write("NB/FIDO/R50/nb.id", "LONGNAME: Region 50 only\r\n");
    inst.Mkdir("out");
    inst.Mkdir("in");
  }

  static void Ini(const Installation& inst, const std::string& extra, bool noticeboards = true) {
    inst.Write("vorlix.ini", std::string("Address = 2:480/100.7\r\n"
                                         "Mail exchange address = 2:480/1\r\n"
                                         "Inbound Directory = in\r\n"
                                         "Outbound Directory = out\r\n"
                                         "Alias file = alias.txt\r\n"
                                         "Origin text =Test Point\r\n"  // kept exactly as written
                                         "Default echos CodePage = 852\r\n"
                                         "Use MIME features = Yes\r\n"
                                         "Gateway name = FIDO\r\n") +
                                 (noticeboards ? "NoticeBoards path for echos = FIDO\r\n" : "") + extra);
  }

  void SetUp() override {
    Tree(inst);
    Ini(inst, "");
    // The MSGID counter of earlier runs, ahead of the clock: the serials of
    // these runs are known.
    inst.Write("vorlix.sn", "A0000000\r\n");
  }

  // A message a user wrote: Pegasus Mail leaves the archive attribute on.
  static void Post(const Installation& inst, const std::string& relative, const std::string& text) {
    inst.Write(relative, text);
    vorlix::e2e::SetArchiveAttribute(inst.Path(relative), true);
  }
  // A message the toss wrote: no attributes.
  void Tossed(const std::string& relative, const std::string& text) {
    inst.Write(relative, text);
    vorlix::e2e::SetArchiveAttribute(inst.Path(relative), false);
  }
  bool Marked(const std::string& relative) const {
    return vorlix::e2e::HasArchiveAttribute(inst.Path(relative));
  }

  static std::vector<std::string> Packets(const Installation& inst) {
    std::vector<std::string> names;
    for (const std::string& n : inst.List("out")) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".pkt") names.push_back(n);
    }
    return names;
  }

  static std::string Message(const std::string& from, const std::string& subject, const std::string& body) {
    return "Received: from ADMIN by ADMIN (Mercury 1.21)\r\n"
           "From: " + from + "\r\n"
           "To: All\r\n"
           "Subject: " + subject + "\r\n"
           "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
           "X-mailer: Pegasus Mail v3.1\r\n"
           "\r\n" + body;
  }

  Installation inst;
};

TEST_F(ScanE2eTest, ScanSendsEachNewMessageOnceGroupedByArea) {
  Ini(inst, "Time zone = +0100\r\n");
  Tossed("NB/FIDO/CZPROG/0000000C.CNB",
         "Received: from 2:480/1 by  (Vorlix 0.21\xE1); 21 Dec 1994 16:03:58 CET\r\nTo:   All\r\n\r\ntossed\r\n");
  RunResult r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_TRUE(inst.List("out").empty()) << "no new message, no packet";

  Post(inst, "NB/FIDO/R50/00000010.CNB", Message("JNOVAK@ADMIN", "r50 news", "Region text\r\n"));
  Post(inst, "NB/FIDO/CZPROG/0000000B.CNB", Message("Petr Dvorak <PDVORAK@ADMIN>", "second", "B text\r\n"));
  Post(inst, "NB/FIDO/CZPROG/0000000A.CNB",
       Message("jnovak@admin", "first", "A text   \r\n\r\n-- \r\nJan, my own signature\r\n"));
  Post(inst, "NB/FIDO/CZPROG/0000000D.CNB",
       "Received: from 2:480/1 by ADMIN (VORLIX 0.21\xE1); 21 Dec 1994 16:03:58 CET\r\n"
       "To: All\r\nSubject: came from FidoNet\r\n\r\nx\r\n");
  r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> names = Packets(inst);
  ASSERT_EQ(names.size(), 1u) << r.output;
  EXPECT_EQ(inst.List("out").size(), 1u);  // nothing half-written beside it
  ReadPacket p = Decode(inst.Path("out/" + names[0]));
  EXPECT_TRUE(p.complete);
  EXPECT_EQ(p.header.originNode, 100);
  EXPECT_EQ(p.header.originPoint, 7);
  EXPECT_EQ(p.header.destinationNode, 1);
  EXPECT_EQ(p.header.packetType, 2);
  ASSERT_EQ(p.messages.size(), 3u) << r.output;

  const ReadMessage& a = p.messages[0];
  EXPECT_EQ(a.header.messageType, 2);
  EXPECT_EQ(a.header.originNet, 480);
  EXPECT_EQ(a.header.originNode, 100);
  EXPECT_EQ(a.header.destinationNet, 480);
  EXPECT_EQ(a.header.destinationNode, 1);
  EXPECT_EQ(a.header.attribute, 0);
  EXPECT_EQ(vorlix::MessageDateText(a.header), "21 Dec 94  16:03:58");
  EXPECT_EQ(a.toName, "All");
  EXPECT_EQ(a.fromName, "Jan Novak");
  EXPECT_EQ(a.subject, "first");
  EXPECT_EQ(a.lines, Concat({"AREA:CZ.PROG", "\x01MSGID: 2:480/100.7 A0000001", "\x01" "CHRS: CP852 2",
                             "\x01TZUTC: 0100", "A text", "", "--", "Jan, my own signature"},
                            Closing("Pegasus Mail v3.1")));
  EXPECT_EQ(p.messages[1].subject, "second");
  EXPECT_EQ(p.messages[1].fromName, "Petr Dvorak");
  EXPECT_EQ(p.messages[1].lines[0], "AREA:CZ.PROG");
  EXPECT_EQ(p.messages[2].subject, "r50 news");
  EXPECT_EQ(p.messages[2].lines,
            Concat({"AREA:R50", "\x01MSGID: 2:480/100.7 A0000003", "\x01" "CHRS: CP852 2", "\x01TZUTC: 0100",
                    "Region text"},
                   Closing("Pegasus Mail v3.1")));
  EXPECT_EQ(inst.Read("vorlix.sn"), "A0000010\r\n");  // the block the run took
  EXPECT_TRUE(HasLine(r.output, "    Jan Novak-->All ")) << r.output;

  if (vorlix::e2e::ArchiveAttributeIsFixed()) {
    // The sent messages keep the attribute there; the double shows the scan clearing it.
    std::printf("wine keeps the archive attribute of every file: the second SCAN is not tried\n");
    return;
  }
  EXPECT_FALSE(Marked("NB/FIDO/CZPROG/0000000A.CNB"));
  EXPECT_FALSE(Marked("NB/FIDO/R50/00000010.CNB"));

  // A second SCAN sends nothing.
  r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_EQ(inst.List("out"), names);
}

TEST_F(ScanE2eTest, NetmailWithThreeRecipients) {
  inst.Write("mail/NETMAIL.MSG",
             "From: Petr Dvorak <PDVORAK@ADMIN>\r\n"
             "To: FIDO/\"John Smith\"@2:999/1.5, Jan.Novak@2:480/31,\r\n"
             "  SYSOP\r\n"
             "Subject: to three\r\n"
             "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
             "\r\n"
             "Hello\r\n");
  RunResult r = inst.Run({"NETMAIL", "mail/NETMAIL.MSG"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> names = Packets(inst);
  ASSERT_EQ(names.size(), 1u) << r.output;
  ReadPacket p = Decode(inst.Path("out/" + names[0]));
  EXPECT_TRUE(p.complete);
  ASSERT_EQ(p.messages.size(), 3u) << r.output;

  const ReadMessage& john = p.messages[0];
  EXPECT_EQ(john.toName, "John Smith");
  EXPECT_EQ(john.fromName, "Petr Dvorak");
  EXPECT_EQ(john.header.destinationNet, 999);
  EXPECT_EQ(john.header.destinationNode, 1);
  EXPECT_EQ(john.lines, Concat({"\x01INTL 2:999/1 2:480/100", "\x01" "FMPT 7", "\x01TOPT 5",
                                "\x01MSGID: 2:480/100.7 A0000001", "\x01" "CHRS: CP852 2", "Hello"},
                               Closing("")));
  EXPECT_EQ(p.messages[1].toName, "Jan Novak");
  EXPECT_EQ(p.messages[1].header.destinationNode, 31);
  // A node: no TOPT line.
  EXPECT_EQ(p.messages[1].lines[1], "\x01" "FMPT 7");
  EXPECT_EQ(p.messages[1].lines[2], "\x01MSGID: 2:480/100.7 A0000002");  // each copy its own id
  // No address: the mail exchange.
  EXPECT_EQ(p.messages[2].toName, "SYSOP");
  EXPECT_EQ(p.messages[2].header.destinationNet, 480);
  EXPECT_EQ(p.messages[2].header.destinationNode, 1);
  EXPECT_EQ(p.messages[2].lines[0], "\x01INTL 2:480/1 2:480/100");
  EXPECT_TRUE(HasLine(r.output, "    Petr Dvorak-->John Smith 2:999/1.5")) << r.output;
  EXPECT_TRUE(HasLine(r.output, "    Petr Dvorak-->SYSOP 2:480/1")) << r.output;
  EXPECT_TRUE(inst.Exists("mail/NETMAIL.MSG"));
}

TEST_F(ScanE2eTest, RunsOneAfterTheOtherGiveEveryCopyItsOwnId) {
  // No counter yet: the first run starts it from the clock.
  std::remove(inst.Path("vorlix.sn").c_str());
  inst.Write("mail/NETMAIL.MSG", "From: sysop\r\nTo: a@2:480/31, b@2:480/32\r\n\r\nHello\r\n");
  std::set<std::string> ids;
  for (int run = 0; run < 3; ++run) {
    RunResult r = inst.Run({"NETMAIL", "mail/NETMAIL.MSG"});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    EXPECT_FALSE(inst.Exists("vorlix.sn$")) << "the lock is given back";
  }
  std::vector<std::string> names = Packets(inst);
  ASSERT_EQ(names.size(), 3u);
  for (const std::string& name : names) {
    for (const ReadMessage& m : Decode(inst.Path("out/" + name)).messages) {
      for (const std::string& line : m.lines) {
        if (line.rfind("\x01MSGID", 0) == 0) ids.insert(line);
      }
    }
  }
  EXPECT_EQ(ids.size(), 6u) << "an id given twice";
  for (const std::string& id : ids) EXPECT_EQ(id.rfind("\x01MSGID: 2:480/100.7 ", 0), 0u) << id;
}

TEST_F(ScanE2eTest, WithoutNoticeboardsScanIsRefusedButNetmailWorks) {
  Ini(inst, "Log file = gate.log\r\n", false);
  inst.Write("mail/NETMAIL.MSG", "From: sysop\r\nTo: SYSOP@2:480/31\r\n\r\nHello\r\n");
  RunResult r = inst.Run({"SCAN", "NETMAIL", "mail/NETMAIL.MSG"});
  ASSERT_EQ(r.exitCode, vorlix::kExitRunErrors) << "the scan refused" << r.output << r.errorOutput;
  EXPECT_TRUE(HasLine(r.output, "+++ Function is in this configuration not supported: SCAN")) << r.output;
  EXPECT_TRUE(HasLine(inst.Read("GATE.LOG"), "+++ Function is in this configuration not supported: SCAN"));
  std::vector<std::string> names = Packets(inst);
  ASSERT_EQ(names.size(), 1u) << r.output;
  EXPECT_EQ(Decode(inst.Path("out/" + names[0])).messages.size(), 1u);
}

TEST_F(ScanE2eTest, RoundTripThroughTossKeepsTextNamesAndCharset) {
  const std::string text = "P\xF8\xEDli\xB9 \xBEluou\xE8k\xFD k\xF9\xF2";  // ISO-8859-2
  std::string qp;
  for (unsigned char c : text) {
    static const char kHex[] = "0123456789ABCDEF";
    if (c >= 128) {
      qp += '=';
      qp += kHex[c >> 4];
      qp += kHex[c & 15];
    } else {
      qp += static_cast<char>(c);
    }
  }
  Post(inst, "NB/FIDO/CZPROG/0000000A.CNB",
       "From: Jan Novak <JNOVAK@ADMIN>\r\n"
       "To: Petr Dvorak\r\n"
       "Subject: round trip\r\n"
       "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
       "MIME-Version: 1.0\r\n"
       "Content-type: text/plain; charset=\"ISO-8859-2\"\r\n"
       "Content-transfer-encoding: quoted-printable\r\n"
       "\r\n" + qp + "\r\nsecond line\r\n");
  RunResult r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> names = Packets(inst);
  ASSERT_EQ(names.size(), 1u) << r.output;

  Installation other;
  Tree(other);
  Ini(other, "");
  other.Write("in/" + names[0], inst.Read("out/" + names[0]));
  r = other.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> filed;
  for (const std::string& n : other.List("NB/FIDO/CZPROG")) {
    if (n != "nb.id") filed.push_back(n);
  }
  ASSERT_EQ(filed.size(), 1u) << r.output;
  std::string file = other.Read("NB/FIDO/CZPROG/" + filed[0]);
  size_t end = file.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << file;
  std::string headers = file.substr(0, end + 2);
  std::string body = file.substr(end + 4);
  EXPECT_NE(headers.find("To:   Petr Dvorak\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("\"Jan Novak\"@2:480/100.7"), std::string::npos) << headers;
  EXPECT_NE(headers.find(": round trip\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("charset=ISO-8859-2\r\n"), std::string::npos) << headers;
  EXPECT_EQ(vorlix::e2e::DecodeQuotedPrintable(body).rfind(text + "\r\nsecond line\r\n", 0), 0u) << body;
}

// A message Pegasus Mail writes in UTF-8 (quoted-printable, a soft break
// inside a letter, encoded words in its names and subject) goes out in the
// area's code page 852, declared so; tossed back it reads as it was written.
TEST_F(ScanE2eTest, Utf8MessageGoesOutInTheAreaCodePage) {
  Post(inst, "NB/FIDO/CZPROG/0000000B.CNB",
       "From: =?UTF-8?Q?Ji=C5=99=C3=AD_Nov=C3=A1k?= <jiri@example.cz>\r\n"
       "To: =?utf-8?b?UGV0ciBEdm/FmcOhaw==?=\r\n"
       "Subject: =?UTF-8?Q?Zkou=C5=A1ka?=\r\n"
       "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
       "MIME-Version: 1.0\r\n"
       "Content-type: text/plain; charset=UTF-8\r\n"
       "Content-transfer-encoding: quoted-printable\r\n"
       "\r\n"
       "P=C5=99=C3=ADli=C5=A1 =C5=BElu=C5=A5ou=C4=\r\n=8Dk=C3=BD k=C5=AF=C5=88 =E2=82=AC\r\n");
  RunResult r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> names = Packets(inst);
  ASSERT_EQ(names.size(), 1u) << r.output;
  const std::string packet = inst.Read("out/" + names[0]);
  // The names and the subject, NUL-terminated, then the kludge and the text.
  const std::string names852("Petr Dvo\xFD\xA0k\0Ji\xFD\xA1 Nov\xA0k\0Zkou\xE7ka\0", 31);
  for (const std::string& part : {names852, std::string("\x01""CHRS: CP852 2\r"),
                                  std::string("\rP\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5 EUR\r")}) {
    EXPECT_NE(packet.find(part), std::string::npos) << part << "\n" << packet;
  }

  Installation other;
  Tree(other);
  Ini(other, "");
  other.Write("in/" + names[0], packet);
  r = other.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::string file;
  for (const std::string& n : other.List("NB/FIDO/CZPROG")) {
    if (n != "nb.id") file = other.Read("NB/FIDO/CZPROG/" + n);
  }
  EXPECT_NE(file.find("charset=ISO-8859-2\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find(": Zkouska\r\n"), std::string::npos) << file;
  const std::string latin2 = "\r\n\r\nP\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 EUR\r\n";
  EXPECT_NE(vorlix::e2e::DecodeQuotedPrintable(file).find(latin2), std::string::npos) << file;
}

}  // namespace
