#include <gtest/gtest.h>

#include "report/output.h"

#include <memory>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "scan/message_serial.h"
#include "scan/outgoing.h"
#include "scan/scan.h"
#include "scan/scan_fixture.h"

namespace vorlix {
namespace {

class ScanRunTest : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    config.addressDefaults = AddressDefaults{2, 480, 100};
  }

  void Area(const std::string& tag, const std::string& board, uint16_t codePage = 852) {
    auto entry = std::make_unique<AreaEntry>();
    entry->tag = tag;
    entry->directory = board.empty() ? "" : fake.Path("NB") + "\\" + board;
    entry->codePage = codePage;
    AppendArea(areas, std::move(entry));
  }

  // The table of most tests: R50 before CZ.PROG, an area without a board,
  // and the root board, which has no tag.
  void Boards() {
    Area("R50", "R50");
    Area("CZ.PROG", "CZPROG");
    Area("NEW.AREA", "");
    Area("", "ROOT");
    fake.MakeDir("NB/R50");
    fake.MakeDir("NB/CZPROG");
    fake.MakeDir("NB/ROOT");
  }

  static std::string Message(const std::string& subject) {
    return "From: sysop\r\nTo: All\r\nSubject: " + subject + "\r\nDate: 21 Dec 1994 16:03:58\r\n\r\n" + subject +
           " text\r\n";
  }

  static std::vector<std::string> Subjects(const SentPacket& p) {
    std::vector<std::string> s;
    for (const SentMessage& m : p.messages) s.push_back(m.subject);
    return s;
  }

  void Netmail(const std::string& relative) {
    run.options.netmail = true;
    run.options.netmailFile = fake.Path("mail") + "\\" + relative;
  }
};

TEST_F(ScanRunTest, NewMessagesOfAllAreasInOnePacketInTableOrder) {
  Boards();
  WriteMessage("NB/CZPROG/00000001.CNB", Message("cz one"));
  fake.WriteFile("NB/CZPROG/00000002.CNB", Message("tossed"));  // no archive attribute
  WriteMessage("NB/CZPROG/00000003.CNB",
               "Received: from 2:480/1 by ADMIN (Vorlix 0.21\xE1); 21 Dec 1994 16:03:58 CET\r\n" + Message("echo"));
  WriteMessage("NB/CZPROG/00000004.cnb", Message("cz two"));
  WriteMessage("NB/CZPROG/NOTES.TXT", Message("no message file"));
  WriteMessage("NB/R50/0000000A.CNB", Message("r50"));
  WriteMessage("NB/ROOT/00000001.CNB", Message("root board"));

  ProvedSCAN(scan);

  SentPacket p = OnlyPacket();
  EXPECT_TRUE(p.terminated);
  EXPECT_EQ(Subjects(p), (std::vector<std::string>{"r50", "cz one", "cz two"}));
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_EQ(p.messages[0].body.rfind("AREA:R50\r\x01MSGID: 2:480/100.7 2EF851EE\r\x01" "CHRS: CP852 2\rr50 text\r", 0),
            0u);
  EXPECT_EQ(p.messages[1].body.rfind("AREA:CZ.PROG\r\x01MSGID: 2:480/100.7 2EF851EF\r", 0), 0u);
  EXPECT_EQ(p.messages[2].body.rfind("AREA:CZ.PROG\r\x01MSGID: 2:480/100.7 2EF851F0\r", 0), 0u);
  EXPECT_EQ(p.header.destinationNode, 1);
  EXPECT_EQ(p.header.originPoint, 7);

  // Sent files lose the mark; the others keep what they had.
  EXPECT_EQ(Attributes("NB/CZPROG/00000001.CNB") & kAttrArchive, 0);
  EXPECT_EQ(Attributes("NB/CZPROG/00000004.cnb") & kAttrArchive, 0);
  EXPECT_EQ(Attributes("NB/R50/0000000A.CNB") & kAttrArchive, 0);
  EXPECT_EQ(Attributes("NB/CZPROG/00000002.CNB") & kAttrArchive, 0);
  EXPECT_EQ(Attributes("NB/CZPROG/00000003.CNB") & kAttrArchive, kAttrArchive);
  EXPECT_EQ(Attributes("NB/ROOT/00000001.CNB") & kAttrArchive, kAttrArchive);

  // The next SCAN has nothing to send and makes no packet.
  fake.now.second = 10;
  ProvedSCAN(scan);
  EXPECT_EQ(Packets().size(), 1u);
}

TEST_F(ScanRunTest, EachBoardListsItsNewMessagesAsTheyAreOpened) {
  Boards();
  WriteMessage("NB/CZPROG/00000001.CNB", Message("cz one"));
  fake.WriteFile("NB/CZPROG/00000002.CNB", Message("tossed"));  // no archive attribute
  WriteMessage("NB/CZPROG/00000004.cnb", Message("cz two"));
  WriteMessage("NB/R50/0000000A.CNB", Message("r50"));
  ProvedSCAN(scan);
  const std::string nb = fake.Path("NB");
  using Lists = std::vector<std::vector<std::string>>;
  // R50, then CZ.PROG listed ahead in the same list, and nothing left at the end.
  EXPECT_EQ(fake.readAheadLists, (Lists{{nb + "\\R50\\0000000A.CNB", nb + "\\CZPROG\\00000001.CNB",
                                         nb + "\\CZPROG\\00000004.cnb"},
                                        {}}));
  // Every board searched ahead at the start, whole (its leftovers come with
  // it). Creating the packet drops the searches, and the boards not yet
  // listed are searched ahead again (here none: both were listed before the
  // first message). Nothing left at the end.
  EXPECT_EQ(fake.listAheadLists, (Lists{{nb + "\\R50\\*.*", nb + "\\CZPROG\\*.*"}, {}, {}}));
}

// A board of many new messages is handed to the read-ahead a window at a
// time, in the order they are converted, not all of its paths at once.
TEST_F(ScanRunTest, BigBoardIsReadAheadAWindowAtATime) {
  Boards();
  const std::string nb = fake.Path("NB");
  std::vector<std::string> expected;
  for (int i = 1; i <= 700; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.CNB", i);
    WriteMessage(std::string("NB/CZPROG/") + name, Message("m"));
    expected.push_back(nb + "\\CZPROG\\" + name);
  }
  ProvedSCAN(scan);
  EXPECT_EQ(OnlyPacket().messages.size(), 700u);
  ASSERT_EQ(fake.readAheadLists.size(), 2u);  // the list of the scan, then the empty one at its end
  EXPECT_EQ(fake.readAheadLists[0], expected);
  ASSERT_GT(fake.readAheadCalls.size(), 3u);
  for (size_t handed : fake.readAheadCalls) EXPECT_LE(handed, 256u);
}

TEST_F(ScanRunTest, NothingNewMakesNoPacket) {
  Boards();
  fake.WriteFile("NB/CZPROG/00000002.CNB", Message("tossed"));
  // Marked, but from this gateway: the packet opened for it is not kept.
  WriteMessage("NB/CZPROG/00000003.CNB", "Received: by ADMIN (Vorlix 0.21\xE1)\r\n" + Message("echo"));
  ProvedSCAN(scan);
  EXPECT_TRUE(Packets().empty());
  EXPECT_TRUE(fake.List("out").empty());  // nor its temporary file
  EXPECT_TRUE(fake.console.empty());
}

TEST_F(ScanRunTest, DiagnosticsNameTheAreasAndFilesLookedAt) {
  Boards();
  WriteMessage("NB/R50/0000000A.CNB", Message("r50"));
  SetDiagnostics(true);
  ProvedSCAN(scan);
  std::vector<std::string> lines = ConsoleLines();
  std::vector<std::string> areaLines;
  for (const std::string& l : lines) {
    if (l.rfind("# AREA:", 0) == 0 || l.rfind("# " + fake.Path("NB"), 0) == 0) areaLines.push_back(l);
  }
  EXPECT_EQ(areaLines, (std::vector<std::string>{"# AREA:R50", "# " + fake.Path("NB") + "\\R50\\0000000A.CNB",
                                                 "# AREA:CZ.PROG"}));
}

TEST_F(ScanRunTest, PacketThatCannotBeCreatedSendsNothing) {
  Boards();
  WriteMessage("NB/R50/0000000A.CNB", Message("r50"));
  config.outboundDirectory = fake.Path("missing");
  ProvedSCAN(scan);
  EXPECT_EQ(ConsoleLines(),
            std::vector<std::string>{"+++ Outbound directory " + fake.Path("missing") + " missing: no packet written"});
  EXPECT_TRUE(RunErrorsNoted());
  ASSERT_FALSE(fake.readAheadLists.empty());
  EXPECT_TRUE(fake.readAheadLists.back().empty()) << "nothing left to read ahead";
  EXPECT_EQ(Attributes("NB/R50/0000000A.CNB") & kAttrArchive, kAttrArchive);
}

TEST_F(ScanRunTest, RunStoppedBeforeThePacketIsNamedLeavesMessagesMarked) {
  Boards();
  WriteMessage("NB/R50/0000000A.CNB", Message("r50"));
  // The packet goes to the file in one block, when it is synced; the write
  // before it is the MSGID counter's.
  fake.FailWrite(1);
  try {
    ProvedSCAN(scan);
    ADD_FAILURE() << "the run went on";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, kDosWriteFault);
  }
  DropPacket(packet);
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(Attributes("NB/R50/0000000A.CNB") & kAttrArchive, kAttrArchive);
}

TEST_F(ScanRunTest, WithoutNoticeboardsScanIsRefusedAndNetmailStillRuns) {
  Boards();
  WriteMessage("NB/R50/0000000A.CNB", Message("r50"));
  run.noticeboardsMissing = true;
  config.logFile = fake.Path("GATE.LOG");
  ASSERT_EQ(OpenLogFile(config.logFile), kDosOk);
  ProvedSCAN(scan);
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"+++ Function is in this configuration not supported: SCAN"});
  EXPECT_TRUE(Packets().empty());

  fake.WriteFile("mail/NETMAIL.MSG", "From: sysop\r\nTo: SYSOP@2:480/31\r\n\r\nhello\r\n");
  Netmail("NETMAIL.MSG");
  ProvedNETMAIL(scan);
  CloseLogFile();
  EXPECT_EQ(OnlyPacket().messages.size(), 1u);
  EXPECT_EQ(fake.ReadFile("GATE.LOG"),
            "+++ Function is in this configuration not supported: SCAN\r\n    SYSOP-->SYSOP 2:480/31\r\n");
}

TEST_F(ScanRunTest, NetmailWithThreeRecipients) {
  fake.WriteFile("mail/NETMAIL.MSG",
                 "From: Petr Dvorak <PDVORAK@ADMIN>\r\n"
                 "To: FIDO/\"John Smith\"@2:999/1.5, Jan.Novak@2:480/31,\r\n"
                 "    SYSOP\r\n"
                 "Subject: three\r\n"
                 "\r\n"
                 "Hello\r\n");
  ASSERT_EQ(Os().files().SetAttributes(fake.Path("mail/NETMAIL.MSG"), kAttrReadOnly), kDosOk);
  Netmail("netmail.msg");  // as DOS names go: any case
  ProvedNETMAIL(scan);

  SentPacket p = OnlyPacket();
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_EQ(p.messages[0].toName, "John Smith");
  EXPECT_EQ(p.messages[1].toName, "Jan Novak");
  EXPECT_EQ(p.messages[2].toName, "SYSOP");
  EXPECT_EQ(p.messages[0].header.destinationNet, 999);
  EXPECT_EQ(p.messages[1].header.destinationNode, 31);
  EXPECT_EQ(p.messages[2].header.destinationNode, 1);  // the mail exchange
  uint32_t serial = kFirstSerial;
  for (const SentMessage& m : p.messages) {
    EXPECT_EQ(m.subject, "three");
    EXPECT_EQ(m.fromName, "Petr Dvorak");
    // Each copy its own id; the text in the default code page.
    EXPECT_NE(m.body.find("\x01MSGID: 2:480/100.7 " + HexLong(serial++) + "\r\x01" "CHRS: CP852 2\rHello\r"),
              std::string::npos)
        << m.body;
  }
  // No Date header: the time of the file.
  std::vector<FoundFile> found;
  ASSERT_EQ(Os().files().FindFiles(fake.Path("mail") + "\\NETMAIL.MSG", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(MessageDateText(p.messages[0].header), DosDateTimeToFido(found[0].dosDateTime));
  // The file is left as it was.
  EXPECT_TRUE(fake.Exists("mail/NETMAIL.MSG"));
  EXPECT_EQ(Attributes("mail/NETMAIL.MSG"), kAttrReadOnly);
}

TEST_F(ScanRunTest, IdsDifferAcrossBoardsAndRunsAndEachAreaDeclaresItsCodePage) {
  Area("R50", "R50", 437);
  Area("CZ.PROG", "CZPROG", 852);
  Area("RU.TALK", "RUTALK", 866);
  for (const char* board : {"R50", "CZPROG", "RUTALK"}) {
    WriteMessage(std::string("NB/") + board + "/00000001.CNB", Message(board));
  }
  ProvedSCAN(scan);
  std::vector<std::string> first = Packets();
  ASSERT_EQ(first.size(), 1u);
  SentPacket p = OnlyPacket();
  ASSERT_EQ(p.messages.size(), 3u);

  // The next run, in the same second, with a message of the same name again.
  serials = MessageSerialState{};
  serials.directory = fake.root();
  DropPacket(packet);
  WriteMessage("NB/CZPROG/00000001.CNB", Message("again"));
  ProvedSCAN(scan);
  std::vector<std::string> both = Packets();
  ASSERT_EQ(both.size(), 2u);
  const std::string second = both[0] == first[0] ? both[1] : both[0];
  SentPacket q = Decode(fake.ReadFile("out/" + second));
  ASSERT_EQ(q.messages.size(), 1u);

  std::set<std::string> ids;
  std::vector<std::string> charsets;
  for (const SentPacket* packet : {&p, &q}) {
    for (const SentMessage& m : packet->messages) {
      const std::vector<std::string> lines = BodyLines(m.body);
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[1].substr(0, 20), "\x01MSGID: 2:480/100.7 ");
      EXPECT_EQ(lines[1].size(), 28u) << lines[1];  // 8 hexadecimal digits
      ids.insert(lines[1]);
      charsets.push_back(lines[2]);
    }
  }
  EXPECT_EQ(ids.size(), 4u) << "an id given twice";
  EXPECT_EQ(charsets, (std::vector<std::string>{"\x01" "CHRS: CP437 2", "\x01" "CHRS: CP852 2",
                                                "\x01" "CHRS: CP866 2", "\x01" "CHRS: CP852 2"}));
}

// Pegasus Mail hands over a file that is gone: nothing would be sent but an
// empty packet, every time.
TEST_F(ScanRunTest, NetmailFileThatCannotBeOpenedGivesNoPacket) {
  fake.MakeDir("mail");
  Netmail("MISSING.MSG");
  ProvedNETMAIL(scan);
  EXPECT_TRUE(Packets().empty());
  EXPECT_TRUE(fake.List("out").empty()) << "no temporary file either";
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"+++ Netmail file " + fake.Path("mail") +
                                                     "\\MISSING.MSG cannot be read (error 2): no packet written"});
  EXPECT_TRUE(RunErrorsNoted());
}

TEST_F(ScanRunTest, NoNetmailFileNoPacket) {
  run.options.netmail = true;
  ProvedNETMAIL(scan);
  EXPECT_TRUE(fake.List("out").empty());
}

}  // namespace
}  // namespace vorlix
