#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "areas/areas_fixture.h"
#include "base/run_state.h"
#include "config/config.h"

namespace vorlix {
namespace {

using NoticeboardTreeTest = AreasFixture;
using Strings = std::vector<std::string>;

TEST_F(NoticeboardTreeTest, EdgeTreeGivesBoardsInWalkOrder) {
  EdgeTree();
  ZjistiStrom(context, run.noticeboardRoot, "");

  EXPECT_EQ(Tags(), (Strings{"", "CZ.PROG", "R50", "R50.SYSOP"}));
  static const struct {
    const char* topic;
    const char* directory;
  } expected[] = {
      {"FIDO", "FIDO"},
      {"FIDO.CZ^PROG", "FIDO\\CZPROG"},
      {"FIDO.R50", "FIDO\\R50"},
      {"FIDO.R50.SYSOP", "FIDO\\R50\\SYSOP"},
  };
  const auto& list = areas.list;
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    const AreaEntry& a = *list[i];
    EXPECT_EQ(a.topic, expected[i].topic);
    EXPECT_EQ(a.directory, Dir(expected[i].directory)) << expected[i].topic;
    EXPECT_EQ(a.codePage, 852) << expected[i].topic;
    EXPECT_TRUE(a.mime) << expected[i].topic;
    EXPECT_FALSE(a.uuencode) << expected[i].topic;
    EXPECT_EQ(a.boss, "2:480/1") << expected[i].topic;
  }
  EXPECT_EQ(areas.rootPrefix, "NB");
  EXPECT_EQ(areas.treeLevel, 254);  // back where it started, ready for another walk
  EXPECT_FALSE(run.noticeboardsMissing);
  EXPECT_EQ(fake.console, "");
  // Each board's sub-boards are read and searched ahead as the walk finds them.
  Strings ids, searches;
  for (const char* board : {"FIDO", "JUNK", "LOCAL", "FIDO\\CZPROG", "FIDO\\R50", "FIDO\\R50\\SYSOP"}) {
    ids.push_back(Dir(board) + "\\nb.id");
    searches.push_back(Dir(board) + "\\*.* (directories)");
  }
  EXPECT_EQ(fake.readAheadLists, std::vector<Strings>{ids});
  EXPECT_EQ(fake.listAheadLists, std::vector<Strings>{searches});
}

TEST_F(NoticeboardTreeTest, EchoPathBelowTheFirstLevel) {
  config.echoPath = "FIDO.ECHO";
  Board("", "SHORTNAME: NB\r\n");
  Board("FIDO", "SHORTNAME: FIDO\r\n");
  Board("FIDO/ECHO", "SHORTNAME: ECHO\r\n");
  Board("FIDO/ECHO/CZ", "SHORTNAME: CZ\r\n");
  Board("FIDO/NET", "SHORTNAME: NET\r\n");
  Board("FIDO/NET/SUB", "SHORTNAME: ECHO\r\n");
  ZjistiStrom(context, run.noticeboardRoot, "");

  EXPECT_EQ(Tags(), (Strings{"", "", "CZ"}));
  ASSERT_EQ(areas.list.size(), 3u);
  EXPECT_EQ(areas.list[1]->topic, "FIDO.ECHO");
  EXPECT_EQ(areas.list[2]->directory, Dir("FIDO\\ECHO\\CZ"));
}

TEST_F(NoticeboardTreeTest, OnlyTheLastDotCharacterOfATagBecomesADot) {
  Board("", "SHORTNAME: NB\r\n");
  Board("FIDO", "SHORTNAME: FIDO\r\n");
  Board("FIDO/ABC", "SHORTNAME: A^B^C\r\n");
  ZjistiStrom(context, run.noticeboardRoot, "");
  EXPECT_EQ(Tags(), (Strings{"", "A^B.C"}));
}

TEST_F(NoticeboardTreeTest, RootWithoutNbIdMeansNoNoticeboards) {
  Board("FIDO", "SHORTNAME: FIDO\r\n");
  ZjistiStrom(context, run.noticeboardRoot, "");
  EXPECT_EQ(fake.console, "Noticeboards not defined.\n");
  EXPECT_TRUE(run.noticeboardsMissing);
  EXPECT_TRUE(areas.list.empty());
  EXPECT_EQ(areas.treeLevel, 254);
}

TEST_F(NoticeboardTreeTest, NbIdShortNameLines) {
  static const struct {
    const char* nbId;
    const char* tag;
  } cases[] = {
      {"SHORTNAME: one\r\nSHORTNAME: TWO\r\n", "TWO"},  // the last one counts
      {"short name : c z\r\n", "CZ"},                   // spaces go before the key is compared
      {"ShortName:X:Y\r\n", "X:Y"},                     // the key ends at the first ":"
      {"SHORTNAME\r\nNAME: OTHER\r\n", "DIRNAME"},      // no ":" / another key: the directory's name
      {"SHORTNAME:\tTAB\r\n", "\tTAB"},                 // a tab is no space
      {"", "DIRNAME"},
  };
  for (const auto& c : cases) {
    areas = AreaTable{};
    Board("", "SHORTNAME: NB\r\n");
    Board("FIDO", "SHORTNAME: FIDO\r\n");
    Board("FIDO/dirname", c.nbId);
    ZjistiStrom(context, run.noticeboardRoot, "");
    EXPECT_EQ(Tags(), (Strings{"", c.tag})) << c.nbId;
  }
}

TEST_F(NoticeboardTreeTest, EchoPathWithTheRootsShortNameInFront) {
  config.echoPath = "NB.FIDO";
  EdgeTree();
  ZjistiStrom(context, run.noticeboardRoot, "");
  // Chosen through the rooted name, so tagged by their place under the echo path.
  EXPECT_EQ(Tags(), (Strings{"", "CZ.PROG", "R50", "R50.SYSOP"}));
}

TEST_F(NoticeboardTreeTest, EmptyEchoPath) {
  config.echoPath = "";
  // With no short name for the root every board is chosen, tagged by its full name.
  Board("", "LONGNAME: root\r\n");
  Board("FIDO", "SHORTNAME: FIDO\r\n");
  Board("FIDO/CZPROG", "SHORTNAME: CZ^PROG\r\n");
  Board("LOCAL", "");
  ZjistiStrom(context, run.noticeboardRoot, "");
  EXPECT_EQ(Tags(), (Strings{"FIDO", "FIDO.CZ.PROG", "LOCAL"}));

  // A root with a short name chooses none below it.
  areas = AreaTable{};
  Board("", "SHORTNAME: NB\r\n");
  ZjistiStrom(context, run.noticeboardRoot, "");
  EXPECT_TRUE(areas.list.empty());
  EXPECT_FALSE(run.noticeboardsMissing);
}

TEST_F(NoticeboardTreeTest, WantedBoardAgainstTheEchoPath) {
  static const struct {
    const char* echoPath;
    const char* rootPrefix;
    const char* board;
    bool wanted;
  } cases[] = {
      {"FIDO", "NB", "", true},
      {"FIDO", "NB", "FIDO", true},
      {"FIDO", "NB", "fido.cz", true},  // compared in upper case
      {"FIDO", "NB", "FIDO.A.B", true},
      {"FIDO", "NB", "FIDOX", false},
      {"FIDO", "NB", "FID", false},
      {"FIDO", "NB", "LOCAL", false},
      {"FIDO.ECHO", "NB", "FIDO", true},  // above the path
      {"FIDO.ECHO", "NB", "FIDO.NET", false},
      {"FIDO.ECHO", "NB", "FIDO.ECHOES", false},
      {"NB.FIDO", "NB", "FIDO.CZ", true},  // through the rooted name
      {"NB.FIDO", "NB", "LOCAL", false},
      {"", "", "LOCAL", true},
      {"", "NB", "LOCAL", false},
  };
  for (const auto& c : cases) {
    config.echoPath = c.echoPath;
    areas.rootPrefix = c.rootPrefix;
    EXPECT_EQ(WantedBoard(context, c.board), c.wanted) << c.echoPath << " / " << c.rootPrefix << " / " << c.board;
  }
}

TEST_F(NoticeboardTreeTest, DiagnosticAndTraceLines) {
  Diagnostics();
  SetTrace(true);
  Board("", "SHORTNAME: NB\r\n");
  Board("FIDO", "SHORTNAME: FIDO\r\n");
  Board("FIDO/CZPROG", "SHORTNAME: CZ^PROG\r\n");
  fake.MakeDir("NB/JUNK");
  ZjistiStrom(context, run.noticeboardRoot, "");

  const std::string root = Dir("");
  const Strings expected = {
      "* ZjistiStrom " + root,
      "# " + root + "\\nb.id, err=0",
      "#   [SHORTNAME: NB]",
      "* ZjistiStrom " + root + "\\FIDO",
      "# " + root + "\\FIDO\\nb.id, err=0",
      "#   [SHORTNAME: FIDO]",
      "* ZaradArea FIDO",
      "#     ~ FIDO ... " + root + "\\FIDO",
      "# NovaArea=00000001",
      "* ZjistiStrom " + root + "\\FIDO\\CZPROG",
      "# " + root + "\\FIDO\\CZPROG\\nb.id, err=0",
      "#   [SHORTNAME: CZ^PROG]",
      "* ZaradArea FIDO.CZ^PROG",
      "#    CZ.PROG ~ FIDO.CZ^PROG ... " + root + "\\FIDO\\CZPROG",
      "# NovaArea=00000002",
      "* ZjistiStrom " + root + "\\JUNK",
      "# " + root + "\\JUNK\\nb.id, err=2",
  };
  EXPECT_EQ(ConsoleLines(), expected);
}

TEST_F(NoticeboardTreeTest, BoardWhosePathDoesNotFitIsLeftOut) {
  // A cut path could name another board's directory.
  const std::string fits(67 - Dir("FIDO\\").size(), 'F');
  const std::string deep(fits.size() + 1, 'D');
  Board("", "SHORTNAME: NB\r\n");
  Board("FIDO", "SHORTNAME: FIDO\r\n");
  Board("FIDO/" + fits, "SHORTNAME: FITS\r\n");
  Board("FIDO/" + deep, "SHORTNAME: DEEP\r\n");
  Board("FIDO/" + deep + "/BELOW", "SHORTNAME: BELOW\r\n");
  ZjistiStrom(context, run.noticeboardRoot, "");
  EXPECT_EQ(Tags(), (Strings{"", "FITS"}));
  EXPECT_EQ(areas.list[1]->directory, Dir("FIDO\\" + fits));
  EXPECT_NE(fake.console.find("+++ Noticeboard path too long, board not used: " + Dir("FIDO\\" + deep)),
            std::string::npos)
      << fake.console;
}

}  // namespace
}  // namespace vorlix
