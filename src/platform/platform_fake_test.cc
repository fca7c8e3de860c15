// The test double's own behaviour: what other subsystems' tests rely on.
#include "platform/platform_fake.h"

#include <string>

#include <gtest/gtest.h>

namespace vorlix {
namespace {

TEST(FakePlatformTest, InstallsItselfAndCleansUp) {
  Platform* real = &Os();
  std::string root;
  {
    testing::FakePlatform fake;
    EXPECT_EQ(&Os(), &fake);
    root = fake.root();
    EXPECT_EQ(root.back(), '/');
    {
      testing::FakePlatform inner;
      EXPECT_EQ(&Os(), &inner);
    }
    EXPECT_EQ(&Os(), &fake);
    fake.WriteFile("a/b/c.txt", "x");
    EXPECT_TRUE(fake.Exists("a/b/c.txt"));
    EXPECT_EQ(fake.List("a/b"), std::vector<std::string>{"c.txt"});
    // Relative host paths are inside the temporary directory.
    std::unique_ptr<ByteFile> f;
    EXPECT_EQ(Os().Open("a\\B\\C.TXT", OpenMode::kRead, &f), kDosOk);
  }
  EXPECT_EQ(&Os(), real);
  EXPECT_NE(access(root.c_str(), F_OK), 0);
}

TEST(FakePlatformTest, FailWriteStoresPartBeforeFailing) {
  testing::FakePlatform fake;
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(Os().Open(fake.Path("out.pkt"), OpenMode::kCreate, &f), kDosOk);
  fake.FailWrite(1, kDosWriteFault, 3);
  EXPECT_EQ(f->Write("first", 5), kDosOk);
  EXPECT_EQ(f->Write("second", 6), kDosWriteFault);
  EXPECT_EQ(f->Write("third", 5), kDosOk);
  EXPECT_EQ(f->Close(), kDosOk);
  EXPECT_EQ(fake.ReadFile("out.pkt"), "firstsecthird");
  EXPECT_EQ(fake.writeCalls, 3);
}

TEST(FakePlatformTest, ConsoleClockExitAndSettings) {
  testing::FakePlatform fake;
  ASSERT_EQ(Os().WriteConsole("\x1b" "a", false), kDosOk);
  ASSERT_EQ(Os().WriteConsole("b", true), kDosOk);
  EXPECT_EQ(fake.console, "\x1b" "ab\n");
  EXPECT_EQ(Os().Now().year, 1994);
  EXPECT_EQ(Os().Country().countryCode, 1);
  EXPECT_EQ(Os().DosVersion(), 0x0616);
  EXPECT_EQ(Os().KeyboardLayout(), "");
  std::string value;
  EXPECT_FALSE(Os().GetEnv("PATH", &value));
  fake.consoleInput = {"yes"};
  std::string line;
  EXPECT_TRUE(Os().ReadConsoleLine(&line));
  EXPECT_EQ(line, "yes");
  EXPECT_FALSE(Os().ReadConsoleLine(&line));
  try {
    Os().Exit(101);
    FAIL() << "Exit returned";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, 101);
  }
  EXPECT_EQ(fake.exitCodes, std::vector<int>{101});
}

TEST(FakePlatformTest, NoShellWithoutBindery) {
  testing::FakePlatform fake;
  uint8_t request[301] = {0, 1, 0x16};
  uint8_t reply[1000];
  reply[0] = 0x55;
  EXPECT_EQ(Os().ShellCall(0xDC, request, reply), 0);
  EXPECT_EQ(Os().ShellCall(0xE3, request, reply), 0);
  EXPECT_EQ(reply[0], 0x55);
}

TEST(FakePlatformTest, BinderyMakesAShell) {
  testing::FakePlatform fake;
  uint8_t request[301] = {};
  uint8_t reply[1000] = {};
  ASSERT_TRUE(fake.SetBindery("server ADMIN\nme 5\n"));
  EXPECT_EQ(Os().ShellCall(0xDC, request, reply), 5);
  fake.useNetWareShell = false;
  EXPECT_EQ(Os().ShellCall(0xDC, request, reply), 0);
  EXPECT_FALSE(fake.SetBindery("connections 250\n"));
  EXPECT_FALSE(fake.useNetWareShell);
  EXPECT_EQ(Os().ShellCall(0xDC, request, reply), 0);
  EXPECT_NE(fake.console.find("+++ "), std::string::npos);
}

}  // namespace
}  // namespace vorlix
