#include "areas/areas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "areas/areas_fixture.h"
#include "config/config.h"
#include "nls/nls.h"
#include "report/output.h"

namespace vorlix {
namespace {

class Area2DirTest : public AreasFixture {
 protected:
  void SetUp() override {
    AreasFixture::SetUp();
    EdgeTree();
    ZjistiStrom(context, run.noticeboardRoot, "");
    ASSERT_EQ(areas.list.size(), 4u);
  }

  AreaEntry* Add(const std::string& tag, const std::string& directory) {
    auto entry = std::make_unique<AreaEntry>();
    entry->tag = tag;
    entry->directory = directory;
    return AppendArea(areas, std::move(entry));
  }
};

// Tags compare regardless of letter case, as every FidoNet peer compares them.
TEST_F(Area2DirTest, TagsCompareWithoutCaseAndTheLastMatchWins) {
  AreaEntry* second = Add("CZ.PROG", "C:\\OTHER");
  AreaEntry* noBoard = Add("NEW.AREA", "");
  static const struct {
    const char* tag;
    const char* directory;  // relative to NB; "-" = the entry added last
    bool found;
  } cases[] = {
      {"R50", "FIDO\\R50", true},
      {"R50.SYSOP", "FIDO\\R50\\SYSOP", true},
      {"cz.prog", "-", true},
      {"r50.Sysop", "FIDO\\R50\\SYSOP", true},
      {"R50 ", "", false},
      {"FIDO", "", false},  // a board name is no tag
      {"CZ.PROG", "-", true},
  };
  for (const auto& c : cases) {
    const AreaLookup r = Area2Dir(nls, areas, config, c.tag);
    if (std::string(c.directory) == "-") {
      EXPECT_EQ(r.directory, "C:\\OTHER") << c.tag;
      EXPECT_EQ(r.entry, second) << c.tag;
    } else if (c.found) {
      EXPECT_EQ(r.directory, Dir(c.directory)) << c.tag;
      ASSERT_NE(r.entry, nullptr) << c.tag;
      EXPECT_EQ(r.entry->tag, UpperText(nls, c.tag));
    } else {
      EXPECT_EQ(r.directory, "") << c.tag;
      EXPECT_EQ(r.entry, nullptr) << c.tag;
    }
  }
  // An area without a noticeboard is found, but its directory says "none".
  const AreaLookup r = Area2Dir(nls, areas, config, "new.area");
  EXPECT_EQ(r.directory, "");
  EXPECT_EQ(r.entry, noBoard);
}

TEST_F(Area2DirTest, BadBoardNotConfiguredIsTheEchoPathBoard) {
  // A board above the echo path also has the empty tag; the echo-path board,
  // later in the list, wins.
  areas = AreaTable{};
  config.echoPath = "FIDO.ECHO";
  Board("FIDO/ECHO", "SHORTNAME: ECHO\r\n");
  ZjistiStrom(context, run.noticeboardRoot, "");
  ASSERT_EQ(Tags(), (std::vector<std::string>{"", ""}));

  const AreaLookup r = Area2Dir(nls, areas, config, "");
  EXPECT_EQ(r.directory, Dir("FIDO\\ECHO"));
  EXPECT_EQ(r.entry, areas.list[1].get());
}

TEST_F(Area2DirTest, BadBoardThatIsNoTagFallsBackToTheFirstEntry) {
  config.badBoard = "BAD";
  config.defaultCodePage = 866;
  config.useMime = false;
  const AreaLookup r = Area2Dir(nls, areas, config, "");
  EXPECT_EQ(r.directory, Dir("FIDO"));
  ASSERT_EQ(r.entry, &areas.badBoardFallback);
  EXPECT_EQ(r.entry->tag, "BAD");
  EXPECT_EQ(r.entry->topic, "FIDO");
  EXPECT_EQ(r.entry->directory, Dir("FIDO"));
  EXPECT_EQ(r.entry->codePage, 866);
  EXPECT_FALSE(r.entry->mime);
  EXPECT_FALSE(r.entry->uuencode);
  EXPECT_EQ(r.entry->boss, "2:480/1");
  EXPECT_EQ(areas.list.size(), 4u);  // the fallback is never part of the list
}

TEST_F(Area2DirTest, BadBoardNameWithDotCharacters) {
  config.badBoard = "R50^SYSOP";
  const AreaLookup r = Area2Dir(nls, areas, config, "");
  EXPECT_EQ(r.directory, Dir("FIDO\\R50\\SYSOP"));
  EXPECT_EQ(r.entry, areas.list[3].get());
}

TEST_F(Area2DirTest, EmptyTableHasNoArea) {
  areas = AreaTable{};
  for (const char* tag : {"", "R50"}) {
    const AreaLookup r = Area2Dir(nls, areas, config, tag);
    EXPECT_EQ(r.directory, "") << tag;
    EXPECT_EQ(r.entry, nullptr) << tag;
  }
}

TEST_F(Area2DirTest, EntriesAppendedAfterALookupAreFound) {
  EXPECT_EQ(Area2Dir(nls, areas, config, "LATE").entry, nullptr);
  AreaEntry* late = Add("LATE", "C:\\LATE");
  EXPECT_EQ(Area2Dir(nls, areas, config, "LATE").entry, late);
  auto direct = std::make_unique<AreaEntry>();
  direct->tag = "R50";
  direct->directory = "C:\\R50";
  areas.list.push_back(std::move(direct));
  EXPECT_EQ(Area2Dir(nls, areas, config, "R50").directory, "C:\\R50");
  // A list built anew is indexed anew.
  areas.list.clear();
  Add("ONLY", "C:\\ONLY");
  EXPECT_EQ(Area2Dir(nls, areas, config, "ONLY").directory, "C:\\ONLY");
  EXPECT_EQ(Area2Dir(nls, areas, config, "R50").entry, nullptr);
}

TEST_F(Area2DirTest, TraceLine) {
  Diagnostics();
  SetTrace(true);
  config.badBoard = "X^Y";
  Area2Dir(nls, areas, config, "");
  EXPECT_EQ(fake.console, "* Area2Dir \n* ReverseDot X^Y\n");
}

TEST(ReverseDotTest, EveryDotCharacterBecomesADot) {
  testing::FakePlatform fake;
  ResetOutput();
  GatewayConfig config;
  static const struct {
    char dot;
    const char* text;
    const char* expected;
  } cases[] = {
      {'^', "A^B^C", "A.B.C"},
      {'^', "", ""},
      {'^', "NO.CHANGE", "NO.CHANGE"},
      {'_', "R50_SYSOP^X", "R50.SYSOP^X"},
  };
  for (const auto& c : cases) {
    config.dotCharacter = c.dot;
    EXPECT_EQ(ReverseDot(config, c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vorlix
