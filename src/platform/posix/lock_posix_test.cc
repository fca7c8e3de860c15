// The run lock between real processes: one holder at a time, released when
// the holder lets it go or dies.
#include <csignal>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platform_fake.h"
#include "platform/posix/posix_backend.h"

namespace vorlix {
namespace {

class RecordLockTest : public ::testing::Test {
 protected:
  // The result of TryLockFile in a child process, as its exit status.
  int TryInChild() {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::unique_ptr<FileLock> lock;
      ::_exit(int{posix::LockFile(path_, Context(), &lock)});
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  host::PathContext Context() { return host::PathContext{[](const std::string&, std::string*) { return false; }, {}}; }

  testing::FakePlatform fake_{testing::Storage::kDisk};  // locks between real processes
  const std::string path_ = fake_.Path("VORLIX.LCK");
};

TEST_F(RecordLockTest, OneHolderAtATime) {
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(posix::LockFile(path_, Context(), &lock), kDosOk);
  EXPECT_TRUE(fake_.Exists("VORLIX.LCK")) << "made when missing";
  EXPECT_EQ(TryInChild(), kDosLockViolation) << "held by this process";
  lock.reset();
  EXPECT_EQ(TryInChild(), kDosOk) << "let go";
  EXPECT_EQ(posix::LockFile(fake_.Path("missing/VORLIX.LCK"), Context(), &lock), kDosPathNotFound);
}

TEST_F(RecordLockTest, KilledHolderLetsGo) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    std::unique_ptr<FileLock> lock;
    char result = static_cast<char>(int{posix::LockFile(path_, Context(), &lock)});
    (void)!::write(ready[1], &result, 1);
    for (;;) ::pause();
  }
  char result = -1;
  ASSERT_EQ(::read(ready[0], &result, 1), 1);
  ASSERT_EQ(result, kDosOk);
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(posix::LockFile(path_, Context(), &lock), kDosLockViolation);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(posix::LockFile(path_, Context(), &lock), kDosOk) << "the kernel let the dead holder's lock go";
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace vorlix
