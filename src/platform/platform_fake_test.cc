// The test double's own behaviour: what other subsystems' tests rely on.
#include "platform/platform_fake.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/memory_file_system_fake.h"

namespace vorlix {
namespace {

TEST(FakePlatformTest, InstallsItselfAndCleansUp) {
  Platform* real = &Os();
  for (testing::Storage storage : {testing::Storage::kMemory, testing::Storage::kDisk}) {
    std::string root;
    {
      testing::FakePlatform fake(storage);
      EXPECT_EQ(&Os().files(), &fake);
      root = fake.root();
      EXPECT_EQ(root.back(), '/');
      {
        testing::FakePlatform inner;
        EXPECT_EQ(&Os().files(), &inner);
        EXPECT_NE(inner.root(), root) << "each double has a root of its own";
      }
      EXPECT_EQ(&Os().host(), &fake);
      fake.WriteFile("a/b/c.txt", "x");
      EXPECT_TRUE(fake.Exists("a/b/c.txt"));
      EXPECT_EQ(fake.List("a/b"), std::vector<std::string>{"c.txt"});
      // Relative host paths are inside the root.
      std::unique_ptr<ByteFile> f;
      EXPECT_EQ(Os().files().Open("a\\B\\C.TXT", OpenMode::kRead, &f), kDosOk);
    }
    EXPECT_EQ(&Os(), real);
    EXPECT_FALSE(std::filesystem::exists(root)) << "nothing left on the disk";
  }
}

TEST(FakePlatformTest, FailWriteStoresPartBeforeFailing) {
  testing::FakePlatform fake;
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(Os().files().Open(fake.Path("out.pkt"), OpenMode::kCreate, &f), kDosOk);
  fake.FailWrite(1, kDosWriteFault, 3);
  EXPECT_EQ(f->Write("first", 5), kDosOk);
  EXPECT_EQ(f->Write("second", 6), kDosWriteFault);
  EXPECT_EQ(f->Write("third", 5), kDosOk);
  EXPECT_EQ(f->Close(), kDosOk);
  EXPECT_EQ(fake.ReadFile("out.pkt"), "firstsecthird");
  EXPECT_EQ(fake.writeCalls, 3);
}

// A test makes one call fail by overriding it; the rest goes through.
class RenameFails : public testing::FakePlatform {
 public:
  DosError Rename(const std::string&, const std::string&) override { return kDosAccessDenied; }
};

TEST(FakePlatformTest, OneCallOverriddenTheRestForwarded) {
  RenameFails fake;
  fake.WriteFile("a.tmp", "x");
  EXPECT_EQ(Os().files().Rename(fake.Path("a.tmp"), fake.Path("a.pkt")), kDosAccessDenied);
  EXPECT_EQ(Os().files().Remove(fake.Path("a.tmp")), kDosOk);
  EXPECT_FALSE(fake.Exists("a.tmp"));
}

// Seconds into the day of a DOS packed date-time.
uint32_t DaySeconds(uint32_t dos) { return ((dos >> 11) & 0x1F) * 3600 + ((dos >> 5) & 0x3F) * 60 + (dos & 0x1F) * 2; }

TEST(FakePlatformTest, MemoryClockAndWhatWasTouched) {
  testing::FakePlatform fake;
  testing::MemoryFileSystem& memory = *fake.memory();
  const uint32_t start = memory.now();
  fake.WriteFile("in/a.pkt", "a");
  memory.Tick();
  const uint32_t next = memory.now();
  EXPECT_EQ(DaySeconds(next), DaySeconds(start) + 2) << "two seconds on, into the next minute";
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(Os().files().Open(fake.Path("in/B.PKT"), OpenMode::kCreateNew, &f), kDosOk);
  ASSERT_EQ(f->Close(), kDosOk);
  std::vector<FoundFile> found;
  ASSERT_EQ(Os().files().FindFiles(fake.Path("in") + "\\*.pkt", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].dosDateTime, start);
  EXPECT_EQ(found[1].dosDateTime, next);
  ASSERT_EQ(Os().files().Open(fake.Path("IN/A.PKT"), OpenMode::kRead, &f), kDosOk);
  ASSERT_EQ(Os().files().Remove(fake.Path("in/b.pkt")), kDosOk);
  EXPECT_EQ(memory.filesCreated, std::set<std::string>{fake.Path("in/B.PKT")});
  EXPECT_EQ(memory.filesRead, std::set<std::string>{fake.Path("in/a.pkt")});
  EXPECT_EQ(memory.filesRemoved, std::set<std::string>{fake.Path("in/B.PKT")});
  for (int i = 0; i < 31; ++i) memory.Tick();
  EXPECT_EQ(DaySeconds(memory.now()), DaySeconds(start) + 64);
}

TEST(FakePlatformTest, ConsoleClockExitAndSettings) {
  testing::FakePlatform fake;
  ASSERT_EQ(Os().host().WriteConsole("\x1b" "a", false), kDosOk);
  ASSERT_EQ(Os().host().WriteConsole("b", true), kDosOk);
  EXPECT_EQ(fake.console, "\x1b" "ab\n");
  EXPECT_EQ(Os().host().Now().year, 1994);
  EXPECT_EQ(Os().profile.country.countryCode, 1);
  EXPECT_EQ(Os().profile.dosVersion, 0x0616);
  EXPECT_EQ(Os().profile.keyboard, "");
  std::string value;
  EXPECT_FALSE(Os().host().GetEnv("PATH", &value));
  fake.consoleInput = {"yes"};
  std::string line;
  EXPECT_TRUE(Os().host().ReadConsoleLine(&line));
  EXPECT_EQ(line, "yes");
  EXPECT_FALSE(Os().host().ReadConsoleLine(&line));
  try {
    Os().host().Exit(101);
    FAIL() << "Exit returned";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, 101);
  }
  EXPECT_EQ(fake.exitCodes, std::vector<int>{101});
}

TEST(FakePlatformTest, NoShellWithoutBindery) {
  testing::FakePlatform fake;
  ShellRequest request = {0, 1, 0x16};
  ShellReply reply{};
  reply[0] = 0x55;
  EXPECT_EQ(Os().shell().Call(0xDC, request, reply), 0);
  EXPECT_EQ(Os().shell().Call(0xE3, request, reply), 0);
  EXPECT_EQ(reply[0], 0x55);
}

TEST(FakePlatformTest, BinderyMakesAShell) {
  testing::FakePlatform fake;
  ShellRequest request{};
  ShellReply reply{};
  ASSERT_TRUE(fake.SetBindery("server ADMIN\nme 5\n"));
  EXPECT_EQ(Os().shell().Call(0xDC, request, reply), 5);
  EXPECT_FALSE(fake.SetBindery("connections 250\n"));
  EXPECT_EQ(Os().shell().Call(0xDC, request, reply), 0);
  EXPECT_NE(fake.console.find("+++ "), std::string::npos);
}

}  // namespace
}  // namespace vorlix
