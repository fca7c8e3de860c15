#include "users/recipient.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "config/aliases.h"
#include "users/recipient.h"
#include "users/user_directory.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

const char kBindery[] =
    "server ADMIN\n"
    "version 3\n"
    "connections 250 12\n"
    "me 5\n"
    "group 02000001 STAFF\n"
    "user 1A000003 JNOVAK \"RNDr. Jan Novak\" STAFF,EVERYONE\n"
    "user 1A000004 PNOVAKOVA \"Petra Novakova\" EVERYONE\n"
    "user 1A000009 SYSOP \"System Operator\" STAFF\n";

class RecipientTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    run.programDirectory = fake.root();
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  void AttachToServer() {
    ASSERT_TRUE(fake.SetBindery(kBindery));
    run.netWarePresent = true;
    run.fileServerName = "ADMIN";
  }
  // The exit code of a resolution that stops the run, or -1.
  int ResolveStops(const std::string& name) {
    try {
      DlouheJmeno2NewMailDir(users, recipient, name);
    } catch (const testing::ExitCalled& e) {
      return e.code;
    }
    return -1;
  }
  testing::FakePlatform fake{testing::Storage::kDisk};  // a real child program runs
  RunState run;
  GatewayConfig config;
  PmEnvironment pmEnv;
  AliasList aliases;
  RecipientState recipient;
  UserDirectory users{run, config, pmEnv, aliases, nls};
};

TEST_F(RecipientTest, StandAloneAliasGivesDefaultTemplate) {
  aliases.push_back({"Jan Novak", "JNOVAK"});
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Jan Novak"), "C:\\PMAIL\\JNOVAK");
  EXPECT_EQ(recipient.resolvedUser, "JNOVAK");
  EXPECT_EQ(recipient.userId, 0u);
}

// A name no alias knows is never filed in the bare mail root: it is the
// sysop's mail, or there is no directory (and the caller keeps the packet).
TEST_F(RecipientTest, UnknownNameGoesToTheSysOp) {
  aliases.push_back({"Jan Novak", "JNOVAK"});
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Somebody Else"), "");
  EXPECT_EQ(fake.console, "");
  config.sysOpAlias = "SYSOP";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Somebody Else"), "C:\\PMAIL\\SYSOP");
  EXPECT_EQ(recipient.resolvedUser, "SYSOP");
  EXPECT_EQ(fake.console, "Netmail to Somebody Else, who is no local user, goes to SYSOP\n");
  EXPECT_FALSE(RunErrorsNoted());
}

TEST_F(RecipientTest, AliasFullNameMatchesInAnyCase) {
  aliases.push_back({"JOHN SMITH", "JSMITH"});
  aliases.push_back({"Petr Dvorak", "PDVORAK"});
  pmEnv.staticNewMailPath = "D:\\MAIL\\~8";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "John Smith"), "D:\\MAIL\\JSMITH");
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "petr dvorak"), "D:\\MAIL\\PDVORAK");
}

TEST_F(RecipientTest, NetWareAliasUsesBinderyIdentifier) {
  AttachToServer();
  aliases.push_back({"JAN NOVAK", "JNOVAK"});
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Jan Novak"), "ADMIN\\SYS:\\MAIL\\1A000003");
  EXPECT_EQ(recipient.userId, 0x1A000003u);
}

TEST_F(RecipientTest, GroupFullNameSearch) {
  AttachToServer();
  config.fullNameGroup = "STAFF";
  config.fullNameGroupSet = true;
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Jan Novak"), "ADMIN\\SYS:\\MAIL\\1A000003");
  EXPECT_EQ(recipient.resolvedUser, "JNOVAK");

  // PNOVAKOVA is not in STAFF: passed over, and nobody else matches.
  config.sysOpAlias = "SYSOP";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Petra Novakova"), "ADMIN\\SYS:\\MAIL\\1A000009");
  EXPECT_EQ(recipient.resolvedUser, "SYSOP");
  EXPECT_EQ(recipient.userId, 0x1A000009u);

  // With ALL every user is considered.
  config.fullNameGroup = "ALL";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Petra Novakova"), "ADMIN\\SYS:\\MAIL\\1A000004");
  EXPECT_EQ(recipient.resolvedUser, "PNOVAKOVA");
}

TEST_F(RecipientTest, DirectoryTooLongIsNoDirectory) {
  aliases.push_back({"Jan Novak", "JNOVAK"});
  pmEnv.staticNewMailPath = "D:\\" + std::string(60, 'M') + "\\~8";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Jan Novak"), "");
  EXPECT_EQ(fake.console, "+++ New-mail directory path too long (over 67 bytes): D:\\" + std::string(60, 'M') +
                              "\\JNOVAK\n");
  EXPECT_TRUE(RunErrorsNoted());
}

TEST_F(RecipientTest, NoAccountGivesNoDirectory) {
  AttachToServer();
  EXPECT_EQ(ResolveStops("Nobody Here"), -1) << "the run goes on";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Nobody Here"), "");
  config.sysOpAlias = "NOSUCH";
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Nobody Here"), "");
  EXPECT_NE(fake.console.find("+++ SysOp's alias NOSUCH is no user of ADMIN\n"), std::string::npos) << fake.console;
  EXPECT_TRUE(RunErrorsNoted());
}

TEST_F(RecipientTest, QueryProgramAnswerBecomesTheTemplate) {
#ifdef _WIN32
  GTEST_SKIP() << "the query program here is a shell script; Windows starts programs through the backend's own tests";
#endif
  // The user name carries shell characters: it must arrive as one argument.
  aliases.push_back({"Jan Novak", "J;NO'VAK$X"});
  fake.WriteFile("query.sh",
                 "#!/bin/sh\n"
                 "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                 "printf 'E:\\\\POST\\\\~8\\000junk' >&\"$3\"\n");
  std::filesystem::permissions(fake.Path("query.sh"), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  pmEnv.newMailQueryProgram = fake.Path("query.sh");
  SetDiagnostics(true);
  EXPECT_EQ(DlouheJmeno2NewMailDir(users, recipient, "Jan Novak"), "E:\\POST\\J;NO'VAK$X");
  std::string args = fake.ReadFile("args.txt");
  EXPECT_EQ(args.rfind("[-n]\n[J;NO'VAK$X]\n[", 0), 0u) << args;
  EXPECT_NE(args.find("]\n[255]\n"), std::string::npos) << args;
  EXPECT_NE(fake.console.find("# " + fake.Path("query.sh") + "->E:\\POST\\~8"), std::string::npos)
      << fake.console;
}

TEST_F(RecipientTest, QueryProgramThatCannotStart) {
  pmEnv.newMailQueryProgram = fake.Path("missing.exe");
  EXPECT_EQ(AskQueryProgram(pmEnv.newMailQueryProgram, {"-n", "X"}, "default"), "");
  EXPECT_NE(fake.console.find("+++ internal error: DOSERROR="), std::string::npos) << fake.console;
  EXPECT_EQ(AskQueryProgram("", {"-n", "X"}, "default"), "default");
}

}  // namespace
}  // namespace vorlix
