// Message files handed whole to the writer: what goes wrong on the writer's
// side is found at the join, before anything of the packet is named.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system_wrapper.h"
#include "platform/platform_fake.h"
#include "toss/filing.h"
#include "toss/filing_fixture.h"
#include "toss/toss.h"

namespace vorlix {
namespace {

using testing::FilingTest;
using testing::PacketBuilder;

// A file system whose staged files are written only at the join, as a
// writer thread that lags behind does: what went wrong is found there.
class LateWriter : public FileSystemWrapper {
 public:
  explicit LateWriter(FileSystem* target) : FileSystemWrapper(target) { Os().SetFiles(this); }
  ~LateWriter() override { Os().SetFiles(target()); }
  DosError StageNewFile(StagedFile file) override {
    staged.push_back(file.bytes);
    held_.push_back(std::move(file));
    return kDosOk;
  }
  std::vector<StageFailure> JoinStaged() override {
    for (size_t i = 0; i < held_.size(); ++i) {
      if (takenByOthers.count(i) != 0) {
        std::unique_ptr<ByteFile> other;
        EXPECT_EQ(target()->Open(held_[i].path, OpenMode::kCreateNew, &other), kDosOk);
        (void)other->Write("not ours", 8);
        (void)other->Close();
      }
      if (failWriteOf == static_cast<int>(i)) failing->FailWrite(0);
      (void)target()->StageNewFile(std::move(held_[i]));
    }
    held_.clear();
    return target()->JoinStaged();
  }
  std::set<size_t> takenByOthers;  // staged files whose name another program takes first
  int failWriteOf = -1;            // the staged file whose write fails
  testing::FakePlatform* failing = nullptr;
  std::vector<std::string> staged;  // the bytes of each staged file

 private:
  std::vector<StagedFile> held_;
};

// A staged file whose temporary name proves to be someone else's file is
// written again under the next free number: the same bytes, its own name,
// the other file left alone.
TEST_F(FilingTest, StagedFileWhoseNameIsTakenTakesTheNextNumber) {
  LateWriter late(&fake);
  late.takenByOthers = {0};
  TossPacket(PacketBuilder().Message("All", "A", "s", "AREA:TEST\rx\r").End());
  EXPECT_EQ(fake.List("nb/test"), (std::vector<std::string>{".vorlix-1D958060.tmp", "1D958061.cnb"}));
  EXPECT_EQ(fake.ReadFile("nb/test/.vorlix-1D958060.tmp"), "not ours");
  ASSERT_EQ(late.staged.size(), 1u);
  EXPECT_EQ(fake.ReadFile("nb/test/1D958061.cnb"), late.staged[0]);
  EXPECT_EQ(run.renamingCount, 1);
  EXPECT_FALSE(fake.Exists("in/test.pkt"));
}

// A write that fails on the writer's side is found at the join at the
// latest, before anything of the packet is named: the run stops as on any
// write error, the packet stays, no file of it is left, and the next run
// files it all.
TEST_F(FilingTest, StagedWriteErrorFoundAtTheJoinNamesNothing) {
  int exitCode = -1;
  {
    LateWriter late(&fake);
    late.failWriteOf = 1;
    late.failing = &fake;
    try {
      TossPacket(PacketBuilder()
                     .Message("All", "A", "s", "AREA:LATIN\rx\r")
                     .Message("All", "B", "t", "AREA:LATIN\ry\r")
                     .Message("All", "C", "u", "AREA:TEST\rz\r")
                     .End());
    } catch (const testing::ExitCalled& e) {
      exitCode = e.code;
    }
  }
  EXPECT_EQ(exitCode, kDosWriteFault) << fake.console;
  EXPECT_TRUE(fake.List("nb/latin").empty()) << fake.console;
  EXPECT_TRUE(fake.List("nb/test").empty()) << fake.console;
  EXPECT_TRUE(fake.Exists("in/test.pkt"));

  ResetOutput();
  FinishOnStop([this] { FinishPendingMessages(context); });
  ProvedTOSS(context);
  EXPECT_EQ(fake.List("nb/latin").size(), 2u);
  EXPECT_EQ(fake.List("nb/test").size(), 1u);
  EXPECT_FALSE(fake.Exists("in/test.pkt"));
}

}  // namespace
}  // namespace vorlix
