// The area table built in a real run from a noticeboard tree, an areas file
// and the AREA lines of vorlix.ini.
#include <gtest/gtest.h>

#include "report/output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

class AreasE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Write("alias.txt", "; aliases\r\n");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/CZPROG/nb.id", "SHORTNAME: CZ^PROG\r\n");
    inst.Write("NB/FIDO/R50/nb.id", "LONGNAME: Region 50 only\r\n");
    inst.Write("NB/FIDO/R50/SYSOP/nb.id", "SHORTNAME: Sys Op\r\n");
    inst.Write("NB/LOCAL/nb.id", "SHORTNAME: LOCAL\r\n");
    inst.Mkdir("NB/JUNK/SUB");
    inst.Write("areas.txt", "; areas\r\nAREA=CZ.PROG CP=437 MIME=N\r\nAREA=NEW.AREA TOPIC=FIDO.NEW\r\n");
  }

  void Ini(const std::string& extra) {
    inst.Write("vorlix.ini",
               "Address = 2:480/100\r\n"
               "Alias file = alias.txt\r\n"
               "NoticeBoards path for echos = FIDO\r\n"
               "Areas file = areas.txt\r\n"
               "Default echos CodePage = 852\r\n"
               "Use MIME features = Yes\r\n" +
                   extra);
  }

  std::string Board(const std::string& dosRelative) const { return inst.dir() + "NB\\" + dosRelative; }

  Installation inst;
};

TEST_F(AreasE2eTest, AreaListUnderDiagnostics) {
  Ini("AREA = r50.sysop ,UU=Y\r\n");
  RunResult r = inst.Run({"X"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  const std::vector<std::string> lines = Installation::Lines(r.output);
  const auto block = std::find(lines.begin(), lines.end(), "# AreaList:");
  ASSERT_NE(block, lines.end()) << r.output;

  const auto field = [](const std::string& tag) { return "# " + std::string(63 - tag.size(), ' ') + tag; };
  const std::vector<std::string> expected = {
      "# AreaList:",
      field("") + " 852 Y N",
      "#   FIDO",
      "#      " + Board("FIDO"),
      "# next=00000002",
      field("CZ.PROG") + " 437 N N",
      "#   FIDO.CZ^PROG",
      "#      " + Board("FIDO\\CZPROG"),
      "# next=00000003",
      field("R50") + " 852 Y N",
      "#   FIDO.R50",
      "#      " + Board("FIDO\\R50"),
      "# next=00000004",
      field("R50.SYSOP") + " 852 N Y",
      "#   FIDO.R50.SYSOP",
      "#      " + Board("FIDO\\R50\\SYSOP"),
      "# next=00000005",
      field("NEW.AREA") + " 852 Y N",
      "#   FIDO.NEW",
      "#      ",
      "# next=00000000",
  };
  ASSERT_GE(static_cast<size_t>(lines.end() - block), expected.size()) << r.output;
  EXPECT_EQ(std::vector<std::string>(block, block + static_cast<long>(expected.size())), expected) << r.output;
  EXPECT_EQ(r.output.find("Illegal configuration"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Noticeboards not defined."), std::string::npos) << r.output;
}

TEST_F(AreasE2eTest, MissingBadBoardIsReportedOnce) {
  Ini("Board for bad messages = bad\r\n");
  RunResult r = inst.Run({});
  ASSERT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output << r.errorOutput;
  const std::vector<std::string> lines = Installation::Lines(r.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "+++ Illegal configuration value: Board for bad messages=BAD"),
            1)
      << r.output;
}

TEST_F(AreasE2eTest, MissingRootNbIdIsReported) {
  std::remove(inst.Path("NB/nb.id").c_str());
  Ini("");
  RunResult r = inst.Run({});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  const std::vector<std::string> lines = Installation::Lines(r.output);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Noticeboards not defined."), 1) << r.output;
  EXPECT_EQ(r.output.find("+++ Open error"), std::string::npos) << r.output;  // areas file not read
}

}  // namespace
