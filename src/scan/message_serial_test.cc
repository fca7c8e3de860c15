#include "scan/message_serial.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/hex_text.h"
#include "scan/scan_fixture.h"

namespace vorlix {
namespace {

class MessageSerialTest : public ScanFixture {
 protected:
  // A new run: nothing of the last one but the counter file.
  void NextRun() {
    serials = MessageSerialState{};
    serials.directory = fake.root();
  }
  std::string Counter() const { return fake.ReadFile(kSerialFileName); }
};

TEST_F(MessageSerialTest, FromTheClockAndAboveEverySerialOfEarlierRuns) {
  // Without a counter: the clock's seconds since 1970; the file keeps the end
  // of the block taken.
  EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), kFirstSerial);
  EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), kFirstSerial + 1);
  EXPECT_EQ(Counter(), HexLong(kFirstSerial + 15) + "\r\n");
  EXPECT_FALSE(fake.Exists(kSerialLockName));

  // The next run in the same second goes on above that block.
  NextRun();
  EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), kFirstSerial + 16);

  // A counter ahead of the clock wins; one behind it does not.
  fake.WriteFile(kSerialFileName, "7FFFFFFF\r\n");
  NextRun();
  EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), 0x80000000u);
  for (const char* stored : {"00000005\r\n", "damaged", ""}) {
    fake.WriteFile(kSerialFileName, stored);
    NextRun();
    EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), kFirstSerial) << stored;
  }
  // At the top of the field it starts again low, never at 0.
  fake.WriteFile(kSerialFileName, "FFFFFFFF");
  NextRun();
  EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), 1u);
  EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(MessageSerialTest, ManySerialsOfOneRunAllDifferAndStayBelowTheCounter) {
  std::set<uint32_t> seen;
  uint32_t last = 0;
  for (int i = 0; i < 5000; ++i) {
    last = NextMessageSerial(serials, run.programDirectory);
    EXPECT_TRUE(seen.insert(last).second) << i;
  }
  EXPECT_EQ(last, kFirstSerial + 4999);  // the blocks follow each other
  NextRun();
  EXPECT_GT(NextMessageSerial(serials, run.programDirectory), last);
}

TEST_F(MessageSerialTest, LockLeftByAKilledRunIsTakenOver) {
  fake.WriteFile(kSerialLockName, "");
  fake.WriteFile(kSerialFileName, "30000000\r\n");
  fake.now.hour += 1;  // an hour later (and decades from the host's file times)
  EXPECT_EQ(NextMessageSerial(serials, run.programDirectory), 0x30000001u);
  EXPECT_FALSE(fake.Exists(kSerialLockName));
}

TEST_F(MessageSerialTest, CounterThatCannotBeWrittenIsReportedOnceAndTheClockServes) {
  serials.directory = fake.Path("missing/");
  std::set<uint32_t> seen;
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(seen.insert(NextMessageSerial(serials, run.programDirectory)).second) << i;
  EXPECT_EQ(*seen.begin(), kFirstSerial);
  ASSERT_EQ(ConsoleLines().size(), 1u);
  EXPECT_EQ(ConsoleLines()[0].rfind("+++ Open error 3, file=", 0), 0u) << ConsoleLines()[0];
}

TEST(MessageSerialClockTest, SecondsSince1970) {
  EXPECT_EQ(SecondsSince1970(DateTime{1970, 1, 1, 0, 0, 0}), 0u);
  EXPECT_EQ(SecondsSince1970(DateTime{2000, 3, 1, 0, 0, 1}), 951868801u);
  EXPECT_EQ(SecondsSince1970(DateTime{2026, 12, 26, 5, 4, 39}), 1798261479u);
  EXPECT_EQ(DosDateTimeSeconds(PackDosDateTime(DateTime{1994, 12, 21, 16, 3, 58})), kFirstSerial);
}

}  // namespace
}  // namespace vorlix
