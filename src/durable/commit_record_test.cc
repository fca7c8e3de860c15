// Commit records: whole or not at all, and a replaced list never lost.
#include "durable/commit_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class CommitRecordTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return fake.Path(name); }
  testing::FakePlatform fake;
};

CommitRecord Sample() {
  CommitRecord r;
  r.kind = "KIND 1";
  r.lines = {{"T", "C:\\NB\\TEST", ".cnb"}, {"M", "0", "1D958060"}, {"P", "", "x y"}};
  return r;
}

TEST_F(CommitRecordTest, WrittenRecordReadsBackAndEveryCutIsDamaged) {
  ASSERT_EQ(WriteCommitRecord(Path("r.rec"), Sample()), kDosOk);
  EXPECT_FALSE(fake.Exists("r.rec$"));
  CommitRecord read;
  int error = 0;
  ASSERT_EQ(ReadCommitRecord(Path("r.rec"), &read, &error), CommitRecordRead::kRead);
  EXPECT_EQ(read.kind, "KIND 1");
  EXPECT_EQ(read.lines, Sample().lines);

  // A record cut anywhere, or with one byte changed, is never taken for one.
  const std::string whole = fake.ReadFile("r.rec");
  for (size_t length = 0; length < whole.size(); ++length) {
    fake.WriteFile("r.rec", whole.substr(0, length));
    EXPECT_EQ(ReadCommitRecord(Path("r.rec"), &read, &error), CommitRecordRead::kDamaged) << length;
  }
  std::string changed = whole;
  changed[whole.find("1D958060")] = '2';
  fake.WriteFile("r.rec", changed);
  EXPECT_EQ(ReadCommitRecord(Path("r.rec"), &read, &error), CommitRecordRead::kDamaged);
  EXPECT_EQ(ReadCommitRecord(Path("none.rec"), &read, &error), CommitRecordRead::kNone);
}

TEST_F(CommitRecordTest, FieldsThatCannotBeWrittenLeaveNoRecord) {
  for (const std::string& field : {std::string("a\tb"), std::string("a\nb"), std::string(kCommitFieldMax + 1, 'x')}) {
    CommitRecord r = Sample();
    r.lines.push_back({field});
    EXPECT_NE(WriteCommitRecord(Path("r.rec"), r), kDosOk);
    EXPECT_FALSE(fake.Exists("r.rec"));
  }
  // A record is never replaced by a second one.
  ASSERT_EQ(WriteCommitRecord(Path("r.rec"), Sample()), kDosOk);
  EXPECT_NE(WriteCommitRecord(Path("r.rec"), Sample()), kDosOk);
}

// A record written line by line is the record written whole, however many
// blocks it takes; one that fails or is abandoned leaves nothing behind.
TEST_F(CommitRecordTest, StreamedRecordIsWholeOrNotThere) {
  CommitRecord big = Sample();
  for (uint32_t i = 0; i < 20000; ++i) big.lines.push_back({"M", "0", HexField(i)});
  ASSERT_EQ(WriteCommitRecord(Path("whole.rec"), big), kDosOk);
  {
    CommitRecordWriter writer;
    writer.Begin(Path("r.rec"), big.kind);
    for (const CommitLine& line : big.lines) {
      if (line.size() == 3) {
        writer.Add({line[0], line[1], line[2]});
      } else {
        writer.Add(line);
      }
    }
    ASSERT_EQ(writer.Finish(), kDosOk);
  }
  EXPECT_EQ(fake.ReadFile("r.rec"), fake.ReadFile("whole.rec"));
  EXPECT_FALSE(fake.Exists("r.rec$"));

  static const struct {
    const char* name;
    bool finish;
    std::string field;
    bool failWrite;
  } cases[] = {
      {"abandoned", false, "x", false},
      {"field with a tab", true, "a\tb", false},
      {"write error", true, "x", true},
  };
  for (const auto& c : cases) {
    if (c.failWrite) fake.FailWrite(0);
    {
      CommitRecordWriter writer;
      writer.Begin(Path("s.rec"), "KIND 1");
      for (int i = 0; i < 5000; ++i) writer.Add({"M", c.field, "1"});
      if (c.finish) {
        EXPECT_NE(writer.Finish(), kDosOk) << c.name;
      }
    }
    EXPECT_FALSE(fake.Exists("s.rec")) << c.name;
    EXPECT_FALSE(fake.Exists("s.rec$")) << c.name;
  }
}

// A replaced list whose run stopped after the old one went: the new one,
// whole under its second name, is read, and kept by the next replacement.
TEST_F(CommitRecordTest, ReplacedListSurvivesAStopBetweenItsSteps) {
  CommitRecord first = Sample();
  ASSERT_EQ(ReplaceCommitRecord(Path("k.rec"), first), kDosOk);
  CommitRecord second = Sample();
  second.lines.push_back({"more"});
  ASSERT_EQ(ReplaceCommitRecord(Path("k.rec"), second), kDosOk);
  const std::string whole = fake.ReadFile("k.rec");
  // As a stop between the removal and the rename leaves it.
  ASSERT_EQ(fake.Rename(Path("k.rec"), Path("k.rec$")), kDosOk);
  CommitRecord read;
  int error = 0;
  ASSERT_EQ(ReadReplacedRecord(Path("k.rec"), &read, &error), CommitRecordRead::kRead);
  EXPECT_EQ(read.lines, second.lines);
  CommitRecord third = Sample();
  fake.FailWrite(0);  // the next replacement fails while writing
  EXPECT_NE(ReplaceCommitRecord(Path("k.rec"), third), kDosOk);
  ASSERT_EQ(ReadReplacedRecord(Path("k.rec"), &read, &error), CommitRecordRead::kRead);
  EXPECT_EQ(read.lines, second.lines);
  EXPECT_EQ(fake.ReadFile("k.rec"), whole);
}

}  // namespace
}  // namespace vorlix
