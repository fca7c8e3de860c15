#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "areas/areas_fixture.h"
#include "base/run_state.h"
#include "config/config.h"
#include "config/config_fixture.h"

namespace vorlix {
namespace {

using Strings = std::vector<std::string>;

class AreasFileTest : public AreasFixture {
 protected:
  void SetUp() override {
    AreasFixture::SetUp();
    EdgeTree();
  }

  void AreasFile(const std::string& text) {
    fake.WriteFile("areas.txt", text);
    config.areasFile = fake.Path("areas.txt");
  }

  // The tree alone, with nothing on the console yet.
  void Walk() {
    ZjistiStrom(context, run.noticeboardRoot, "");
    ASSERT_EQ(areas.list.size(), 4u);
    fake.console.clear();
  }
};

TEST_F(AreasFileTest, AreasFileThenConfigurationLines) {
  AreasFile(
      "; areas of the gateway\r\n"
      "* old style comment\r\n"
      "# AREA=CZ.PROG CP=866\r\n"
      "\r\n"
      "   AREA=CZ.PROG CP=437 MIME=N   \r\n"
      "AREA = r50.sysop ,UU=Y\r\n"  // the key is not exactly AREA: ignored here
      "CP=852\r\n"
      "area=NEW.AREA TOPIC=FIDO.NEW\r\n"
      "AREA=CZ.PROG TOPIC=X\r\n"
      "no pair at all\r\n");
  config.areaLines = {"AREA = r50.sysop ,UU=Y", "AREA=NEW.AREA BOSS=2:480/31"};
  InicializujAreas(context);

  EXPECT_EQ(Tags(), (Strings{"", "CZ.PROG", "R50", "R50.SYSOP", "NEW.AREA", "NEW.AREA"}));
  const AreaEntry& cz = Entry("CZ.PROG");
  EXPECT_EQ(cz.codePage, 437);
  EXPECT_FALSE(cz.mime);
  EXPECT_EQ(cz.topic, "FIDO.CZ^PROG");
  EXPECT_EQ(cz.directory, Dir("FIDO\\CZPROG"));

  const AreaEntry& sysop = Entry("R50.SYSOP");
  EXPECT_TRUE(sysop.uuencode);
  EXPECT_FALSE(sysop.mime);
  EXPECT_EQ(sysop.codePage, 852);

  const AreaEntry& first = *areas.list[4];
  EXPECT_EQ(first.topic, "FIDO.NEW");
  EXPECT_EQ(first.directory, "");
  EXPECT_EQ(first.codePage, 852);
  EXPECT_TRUE(first.mime);
  EXPECT_FALSE(first.uuencode);
  EXPECT_EQ(first.boss, "");
  // An area without a noticeboard is "no such area", so the second line adds another.
  const AreaEntry& second = *areas.list[5];
  EXPECT_EQ(second.topic, "");
  EXPECT_EQ(second.boss, "2:480/31");
  EXPECT_EQ(Area2Dir(nls, areas, config, "NEW.AREA").directory, "");

  EXPECT_TRUE(config.areaLines.empty());
  EXPECT_FALSE(run.noticeboardsMissing);
  EXPECT_EQ(fake.console, "");
}

TEST_F(AreasFileTest, DecodedLines) {
  static const struct {
    const char* line;
    uint16_t codePage;
    bool mime;
    bool uuencode;
    const char* boss;
    const char* console;
  } cases[] = {
      {"AREA=CZ.PROG", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG, CP=852 MIME = N BOSS=2:480/31", 852, false, false, "2:480/31", ""},
      {"AREA = cz.prog\tcodepage =\t437", 437, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG CPAGE=$1B5", 437, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG MIME=yes", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG MIME=no", 852, false, false, "2:480/1", ""},
      {"AREA=CZ.PROG MIME=1", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG MIME=N MIME=maybe", 852, false, false, "2:480/1", ""},
      {"AREA=CZ.PROG UUDECODE=yes MIME=Y", 852, false, true, "2:480/1", ""},
      {"AREA=CZ.PROG UUENCODE=N", 852, true, false, "2:480/1", ""},
      // A code page that is no number, or out of range, is not given.
      {"AREA=CZ.PROG CP=437 CP=abc", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG CP=-437", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG CP=70000", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG CP=0", 852, true, false, "2:480/1", ""},
      {"AREA=CZ.PROG FOO=1", 852, true, false, "2:480/1", "+++ Illegal configuration key: \n"},
      {"AREA=CZ.PROG FOO=1 CP=437", 437, true, false, "2:480/1", "+++ Illegal configuration key: \n"},
      {"AREA=CZ.PROG FOO CP=866", 866, true, false, "2:480/1", "+++ Illegal configuration key: \n"},
      {"AREA=CZ.PROG CP=866 TRAILING", 866, true, false, "2:480/1", ""},
  };
  for (const auto& c : cases) {
    areas = AreaTable{};
    Walk();
    DekodujArea(context, c.line);
    EXPECT_EQ(areas.list.size(), 4u) << c.line;
    const AreaEntry& cz = *areas.list[1];
    EXPECT_EQ(cz.codePage, c.codePage) << c.line;
    EXPECT_EQ(cz.mime, c.mime) << c.line;
    EXPECT_EQ(cz.uuencode, c.uuencode) << c.line;
    EXPECT_EQ(cz.boss, c.boss) << c.line;
    EXPECT_EQ(cz.topic, "FIDO.CZ^PROG") << c.line;
    EXPECT_EQ(fake.console, c.console) << c.line;
  }
}

TEST_F(AreasFileTest, LinesWithoutATagAreDropped) {
  static const struct {
    const char* line;
    const char* console;
  } cases[] = {
      {"CP=852", "+++ Illegal configuration key: \n"},
      {"AREA=", "+++ Illegal configuration key: \n"},
      {"FOO=1 CP=852", "+++ Illegal configuration key: \n+++ Illegal configuration key: \n"},
  };
  for (const auto& c : cases) {
    areas = AreaTable{};
    Walk();
    DekodujArea(context, c.line);
    EXPECT_EQ(areas.list.size(), 4u) << c.line;
    EXPECT_EQ(fake.console, c.console) << c.line;
  }
}

TEST_F(AreasFileTest, NewAreaTakesTheLinesSettings) {
  Walk();
  DekodujArea(context, "AREA=new.one PATH=fido.x CP=437 MIME=N UU=Y BOSS=2:480/31");
  ASSERT_EQ(areas.list.size(), 5u);
  const AreaEntry& a = *areas.list[4];
  EXPECT_EQ(a.tag, "NEW.ONE");
  EXPECT_EQ(a.topic, "FIDO.X");
  EXPECT_EQ(a.directory, "");
  EXPECT_EQ(a.codePage, 437);
  EXPECT_FALSE(a.mime);
  EXPECT_TRUE(a.uuencode);
  EXPECT_EQ(a.boss, "2:480/31");
}

TEST_F(AreasFileTest, LongValuesAreCut) {
  Walk();
  const std::string tag(70, 'T');
  const std::string boss(30, '9');
  DekodujArea(context, "AREA=" + tag + " BOSS=" + boss);
  ASSERT_EQ(areas.list.size(), 5u);
  EXPECT_EQ(areas.list[4]->tag, tag.substr(0, 63));
  EXPECT_EQ(areas.list[4]->boss, boss.substr(0, 20));
}

TEST_F(AreasFileTest, MissingAreasFileIsReportedAndTheRunGoesOn) {
  config.areasFile = fake.Path("missing.txt");
  config.areaLines = {"AREA=R50 CP=866"};
  InicializujAreas(context);
  EXPECT_EQ(fake.console, "+++ Open error 2, file=" + fake.Path("missing.txt") + "\n");
  EXPECT_EQ(Entry("R50").codePage, 866);
}

TEST_F(AreasFileTest, BadBoardThatDoesNotExistIsReportedOnce) {
  config.badBoard = "BAD";
  config.areaLines = {"AREA=BAD TOPIC=NOWHERE"};  // a tag without a board is still no board
  InicializujAreas(context);
  EXPECT_EQ(fake.console, "+++ Illegal configuration value: Board for bad messages=BAD\n");
  // The AREA line's entry is the match, and it has no noticeboard.
  const AreaLookup bad = Area2Dir(nls, areas, config, "");
  EXPECT_EQ(bad.directory, "");
  EXPECT_EQ(bad.entry, areas.list.back().get());

  areas = AreaTable{};
  fake.console.clear();
  config.badBoard = "R50^SYSOP";
  InicializujAreas(context);
  EXPECT_EQ(fake.console, "");
}

TEST_F(AreasFileTest, NoNoticeboardsStopsTheBuildAfterTheWalk) {
  run.noticeboardsMissing = true;  // no echo path in the configuration
  AreasFile("AREA=CZ.PROG CP=437\r\n");
  config.areaLines = {"AREA=X"};
  InicializujAreas(context);
  EXPECT_EQ(Tags(), (Strings{"", "CZ.PROG", "R50", "R50.SYSOP"}));
  EXPECT_EQ(Entry("CZ.PROG").codePage, 852);
  EXPECT_EQ(fake.console, "");
}

TEST_F(AreasFileTest, NoAreaAtAllMeansNoNoticeboards) {
  config.echoPath = "ELSEWHERE";
  config.badBoard = "BAD";
  InicializujAreas(context);
  EXPECT_TRUE(areas.list.empty());
  EXPECT_TRUE(run.noticeboardsMissing);
  EXPECT_EQ(fake.console, "");  // no bad-board message without any area
}

TEST_F(AreasFileTest, DiagnosticLines) {
  Diagnostics();
  SetTrace(true);
  Board("FIDO/R50/SYSOP", "SHORTNAME: SYSOP\r\n");
  AreasFile("; c\r\nAREA=CZ.PROG CP=437 MIME=N\r\n");
  config.areaLines = {"AREA = r50.sysop ,UU=Y"};
  InicializujAreas(context);

  const Strings lines = ConsoleLines();
  const auto find = [&](const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == line) return i;
    }
    ADD_FAILURE() << "missing: [" << line << "]\n" << fake.console;
    return lines.size();
  };
  EXPECT_EQ(lines.front(), "* InicializujAreas ");
  EXPECT_EQ(lines.back(), "* /InicializujAreas ");
  const std::string file = fake.Path("areas.txt");
  EXPECT_LT(find("* CtiAreas "), find("# " + file + " IOresult=0"));
  EXPECT_LT(find("# {; c}"), find("# {AREA=CZ.PROG CP=437 MIME=N}"));
  EXPECT_LT(find("* DekodujArea AREA=CZ.PROG CP=437 MIME=N"), find("# procesing {AREA=CZ.PROG CP=437 MIME=N}"));
  find("# procesing {AREA=r50.sysop UU=Y}");
  find("# BadBoard=" + Dir("FIDO"));

  const std::string pad(63 - 7, ' ');
  const size_t block = find("# AreaList:");
  const Strings expected = {
      "# AreaList:",
      "# " + std::string(63, ' ') + " 852 Y N",
      "#   FIDO",
      "#      " + Dir("FIDO"),
      "# next=00000002",
      "# " + pad + "CZ.PROG 437 N N",
      "#   FIDO.CZ^PROG",
      "#      " + Dir("FIDO\\CZPROG"),
      "# next=00000003",
      "# " + std::string(63 - 3, ' ') + "R50 852 Y N",
      "#   FIDO.R50",
      "#      " + Dir("FIDO\\R50"),
      "# next=00000004",
      "# " + std::string(63 - 9, ' ') + "R50.SYSOP 852 N Y",
      "#   FIDO.R50.SYSOP",
      "#      " + Dir("FIDO\\R50\\SYSOP"),
      "# next=00000000",
  };
  ASSERT_LT(block + expected.size(), lines.size());
  EXPECT_EQ(Strings(lines.begin() + static_cast<long>(block), lines.begin() + static_cast<long>(block + expected.size())),
            expected);
}

TEST_F(AreasFileTest, NewAreaIdentifier) {
  Walk();
  Diagnostics();
  DekodujArea(context, "AREA=NEW");
  EXPECT_EQ(fake.console, "# procesing {AREA=NEW}\n# NovaArea=00000005\n");
}

using AreasReadFailTest = BasicAreasFixture<ReadFailFake>;

TEST_F(AreasReadFailTest, ReadErrorStopsTheRunWithItsCode) {
  // The failure comes with the second read, after lines were taken.
  static const struct {
    const char* failing;
    const char* firstBytes;
  } cases[] = {
      {"NB\\nb.id", "SHORTNAME: NB\r\n"},
      {"FIDO\\CZPROG\\nb.id", "SHORTNAME: CZ^PROG\r\n"},
      {"areas.txt", "AREA=CZ.PROG CP=437\r\n"},
  };
  EdgeTree();
  fake.WriteFile("areas.txt", "AREA=R50 CP=866\r\n");
  config.areasFile = fake.Path("areas.txt");
  for (const auto& c : cases) {
    areas = AreaTable{};
    run.noticeboardsMissing = false;
    fake.failingName = c.failing;
    fake.firstBytes = c.firstBytes;
    int code = -1;
    try {
      InicializujAreas(context);
    } catch (const testing::ExitCalled& e) {
      code = e.code;
    }
    EXPECT_EQ(code, kDosReadFault) << c.failing;
  }
}

}  // namespace
}  // namespace vorlix
