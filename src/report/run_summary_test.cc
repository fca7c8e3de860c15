#include "report/run_summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

using Lines = std::vector<std::string>;

TEST(RunSummaryTest, TossLinesCountPacketsAndMessagesByWhereTheyWent) {
  EXPECT_EQ(TossSummaryLines(TossSummary{}), Lines{}) << "an empty inbound directory says nothing";
  TossSummary s;
  s.packets = 3;
  s.setAside = 1;
  s.kept = 1;
  s.filed.perArea = {{"CZ.PROG", 12}, {"R50", 1200}};
  s.filed.badBoard = 2;
  s.filed.netmail = 1;
  EXPECT_EQ(TossSummaryLines(s), (Lines{"Tossed: 3 packets (1 set aside), 1 packet kept; 1215 messages filed",
                                        "     12 CZ.PROG", "   1200 R50", "      2 (board for bad messages)",
                                        "      1 (netmail)"}));
  TossSummary one;
  one.packets = 1;
  one.filed.netmail = 1;
  EXPECT_EQ(TossSummaryLines(one), (Lines{"Tossed: 1 packet; 1 message filed", "      1 (netmail)"}));
  TossSummary refused;
  refused.kept = 2;
  EXPECT_EQ(TossSummaryLines(refused), (Lines{"Tossed: 0 packets, 2 packets kept; 0 messages filed"}));
}

TEST(RunSummaryTest, ScanLinesAndBothChannels) {
  EXPECT_EQ(ScanSummaryLines(MessageTally{}, 0), Lines{}) << "nothing sent, nothing said";
  MessageTally sent;
  sent.perArea = {{"TEST", 800}, {"R50", 1}};
  const Lines lines = ScanSummaryLines(sent, 1);
  EXPECT_EQ(lines, (Lines{"Sent: 801 messages in 1 packet", "      1 R50", "    800 TEST"}));

  testing::FakePlatform fake;
  ResetOutput();
  std::string log = fake.Path("S.LOG");
  ASSERT_EQ(OpenLogFile(log), 0);
  ShowSummary(lines);
  CloseLogFile();
  EXPECT_EQ(fake.console, "Sent: 801 messages in 1 packet\n      1 R50\n    800 TEST\n");
  EXPECT_EQ(fake.ReadFile("S.LOG"), "Sent: 801 messages in 1 packet\r\n      1 R50\r\n    800 TEST\r\n");
  EXPECT_FALSE(RunErrorsNoted()) << "a summary is no error";
  ResetOutput();
}

}  // namespace
}  // namespace vorlix
