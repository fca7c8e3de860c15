// Background syncs of real files: every queued file is synced, failures come back in the
// order the files were queued, and a full queue only makes the caller wait.
#include "platform/background_syncs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_fake.h"
#include "platform/posix/posix_backend.h"

namespace vorlix::host {
namespace {

TEST(BackgroundSyncsTest, ReportsFailuresInQueueOrder) {
  testing::FakePlatform fake(testing::Storage::kDisk);
  fake.WriteFile("a.tmp", "one");
  fake.WriteFile("c.tmp", "three");
  fake.MakeDir("sub");
  BackgroundSyncs syncs(posix::SyncHostFile);
  EXPECT_TRUE(syncs.Finish().empty());  // nothing queued: nothing to wait for

  syncs.Queue(fake.Path("a.tmp"), 10);
  syncs.Queue(fake.Path("b.tmp"), 11);        // missing
  syncs.Fail(12, kDosPathNotFound);           // a path that did not map
  syncs.Queue(fake.Path("c.tmp"), 13);
  syncs.Queue(fake.Path("nodir/d.tmp"), 14);  // missing directory
  std::vector<SyncFailure> failures = syncs.Finish();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0].ticket, 11u);
  EXPECT_EQ(failures[0].error, kDosFileNotFound);
  EXPECT_EQ(failures[1].ticket, 12u);
  EXPECT_EQ(failures[1].error, kDosPathNotFound);
  EXPECT_EQ(failures[2].ticket, 14u);
  EXPECT_EQ(failures[2].error, kDosPathNotFound);

  // Finish hands each failure over once; the syncs go on working after it.
  syncs.Queue(fake.Path("c.tmp"), 15);
  EXPECT_TRUE(syncs.Finish().empty());
}

TEST(BackgroundSyncsTest, ManyMoreFilesThanTheQueueHolds) {
  testing::FakePlatform fake(testing::Storage::kDisk);
  BackgroundSyncs syncs(posix::SyncHostFile);
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "f" + std::to_string(i) + ".tmp";
    fake.WriteFile(name, name);
    syncs.Queue(fake.Path(name), static_cast<uint64_t>(i));
  }
  EXPECT_TRUE(syncs.Finish().empty());
}

TEST(BackgroundSyncsTest, EndsWithSyncsStillQueued) {
  testing::FakePlatform fake(testing::Storage::kDisk);
  fake.WriteFile("a.tmp", "one");
  {
    BackgroundSyncs syncs(posix::SyncHostFile);
    for (int i = 0; i < 300; ++i) syncs.Queue(fake.Path("a.tmp"), static_cast<uint64_t>(i));
  }  // the destructor drops what has not started and joins the worker
  SUCCEED();
}

}  // namespace
}  // namespace vorlix::host
