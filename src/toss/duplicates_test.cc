// The duplicate check through the whole toss on the test double.
#include "toss/duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "nls/nls.h"
#include "packet/packet_test_builder.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/toss.h"
#include "toss/toss_fixture.h"

namespace vorlix {
namespace {

using testing::PacketBuilder;

class DuplicateTest : public ::testing::Test, public testing::TossRecords {
 protected:
  void SetUp() override { NewRun(); }
  void TearDown() override { SetConsoleForm(nullptr); }

  // The records of a new run; the files on the double stay.
  void NewRun() {
    Renew();
    StartRunOn(fake);
    config.addressDefaults = AddressDefaults{2, 5020, 99};
    config.inboundDirectory = fake.Path("in");
    config.keepPackets = false;
    config.badBoard = "BAD";
    config.duplicateCheck = true;
    fake.MakeDir("in");
    fake.MakeDir("prog");
    durable.recordDirectory = fake.Path("prog/");
    for (const char* tag : {"TEST", "OTHER", "BAD", "DUPES"}) {
      auto e = std::make_unique<AreaEntry>();
      e->tag = tag;
      e->topic = std::string("FIDO.") + tag;
      e->directory = fake.Path(std::string("nb/") + tag);
      e->codePage = 437;
      AppendArea(areas, std::move(e));
      fake.MakeDir(std::string("nb/") + tag);
    }
    fake.console.clear();
  }

  std::string Toss(const PacketBuilder& p) {
    fake.WriteFile("in/test.pkt", p.bytes);
    ProvedTOSS(context);
    FlushOutput();
    EXPECT_FALSE(fake.Exists("in/test.pkt")) << fake.console;
    return fake.console;
  }

  size_t Files(const char* tag) { return fake.List(std::string("nb/") + tag).size(); }

  static PacketBuilder First() {
    PacketBuilder p;
    p.Message("All", "A", "with id", "AREA:TEST\r\x01MSGID: 2:5020/7 0badcafe\ra\r")
        .Message("All", "B", "no id", "AREA:TEST\rb\r", "01 Jan 95  10:00:00")
        .End();
    return p;
  }
  // The messages of First() again, changed where the key does not look,
  // and two new ones that differ from them only where it does.
  static PacketBuilder Resent() {
    PacketBuilder p;
    p.Message("All", "A", "other subject", "AREA:TEST\r\x01MSGID: 2:5020/7 0badcafe\rchanged\r")
        .Message("Sysop", "B", "no id", "AREA:TEST\rother text\r", "01 Jan 95  10:00:00")
        .Message("All", "B", "no id", "AREA:OTHER\rb\r", "01 Jan 95  10:00:00")
        .Message("All", "A", "with id", "AREA:TEST\r\x01MSGID: 2:5020/7 0badcaff\ra\r")
        .End();
    return p;
  }

  testing::FakePlatform fake;
};

TEST_F(DuplicateTest, AMessageTossedBeforeIsNotFiledAgainWithOrWithoutMsgid) {
  Toss(First());
  EXPECT_EQ(Files("TEST"), 2u);
  NewRun();  // the record is read back from the disk
  const std::string console = Toss(Resent());
  EXPECT_EQ(Files("TEST"), 3u) << console;
  EXPECT_EQ(Files("OTHER"), 1u) << console;
  EXPECT_NE(console.find("Tossed: 1 packet; 2 messages filed, 2 duplicates"), std::string::npos) << console;
  EXPECT_NE(console.find("duplicate of a message tossed before, not filed"), std::string::npos) << console;

  // Twice in one packet is a duplicate too.
  NewRun();
  PacketBuilder twice;
  twice.Message("All", "C", "c", "AREA:TEST\r\x01MSGID: 2:5020/7 1\rc\r")
      .Message("All", "C", "c", "AREA:TEST\r\x01MSGID: 2:5020/7 1\rc\r")
      .End();
  Toss(twice);
  EXPECT_EQ(Files("TEST"), 4u);
}

TEST_F(DuplicateTest, DuplicatesGoToTheirBoardWhenOneIsNamed) {
  Toss(First());
  NewRun();
  config.duplicateBoard = "DUPES";
  Toss(First());
  EXPECT_EQ(Files("TEST"), 2u);
  EXPECT_EQ(Files("DUPES"), 2u);
}

TEST_F(DuplicateTest, OffByDefaultAndEntriesGoWithTheirDays) {
  config.duplicateCheck = false;
  Toss(First());
  Toss(First());
  EXPECT_EQ(Files("TEST"), 4u);
  EXPECT_FALSE(fake.Exists(std::string("prog/") + kDuplicateRecordName));

  NewRun();
  Toss(First());
  EXPECT_EQ(Files("TEST"), 6u);
  const std::string record = fake.ReadFile(std::string("prog/") + kDuplicateRecordName);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2);
  // A cut line (a stop while appending) is passed over.
  fake.WriteFile(std::string("prog/") + kDuplicateRecordName, record + "0123456789abcdef 0000");

  // 31 days later the entries are gone (30 days by default), and the record is written anew without them.
  NewRun();
  fake.now.month = 1;
  fake.now.year = 1995;
  fake.now.day = 21;
  Toss(First());
  EXPECT_EQ(Files("TEST"), 8u) << fake.console;
  const std::string pruned = fake.ReadFile(std::string("prog/") + kDuplicateRecordName);
  EXPECT_EQ(std::count(pruned.begin(), pruned.end(), '\n'), 2);
  EXPECT_NE(pruned, record);
  EXPECT_EQ(pruned.find("0123456789abcdef"), std::string::npos);

  // A longer time kept keeps them.
  NewRun();
  config.duplicateDays = 365;
  fake.now.year = 1995;
  fake.now.month = 6;
  Toss(First());
  EXPECT_EQ(Files("TEST"), 8u) << fake.console;
}

TEST(DayNumber, CountsFrom1980) {
  EXPECT_EQ(DayNumber(1980, 1, 1), 0u);
  EXPECT_EQ(DayNumber(1980, 3, 1), 60u);  // 1980 is a leap year
  EXPECT_EQ(DayNumber(1981, 1, 1), 366u);
  EXPECT_EQ(DayNumber(2026, 12, 26) - DayNumber(2026, 11, 26), 30u);
}

}  // namespace
}  // namespace vorlix
