// Child programs: arguments arrive one by one, the answer comes back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

class ChildTest : public ::testing::Test {
 protected:
  // A program that writes its arguments, one per line, into the answer pipe
  // named by its third argument, ended by a NUL.
  void Script(const std::string& name, const std::string& body) {
    fake_.WriteFile(name, "#!/bin/sh\n" + body);
    ASSERT_EQ(Os().files().SetAttributes(fake_.Path(name), kAttrArchive), kDosOk);  // owner x bit
  }
  testing::FakePlatform fake_{testing::Storage::kDisk};  // real programs run
};

TEST_F(ChildTest, ArgumentsArriveUninterpreted) {
  Script("query", "printf '%s|%s|%s' \"$1\" \"$2\" \"$4\" >&$3\nprintf '\\000ignored' >&$3\n");
  fake_.env["DOS_DRIVE_F"] = fake_.root();
  static const char* names[] = {
      "JNOVAK", "Jan Novak", "a'b\"c", "$(touch pwned);`x`|&>y", "*", "-x", "",
  };
  for (const char* name : names) {
    std::string answer = "stale";
    ASSERT_EQ(Os().host().RunProgram("F:\\QUERY", {"-n", name, kAnswerBufferArgument, "255"}, &answer), kDosOk)
        << name;
    EXPECT_EQ(answer, std::string("-n|") + name + "|255") << name;
  }
  EXPECT_FALSE(fake_.Exists("pwned"));
  EXPECT_FALSE(fake_.Exists("y"));
}

TEST_F(ChildTest, AnswerEndsAtCloseAndIsCut) {
  Script("short", "printf 'F:\\\\MAIL\\\\JNOVAK' >&$1\n");
  Script("long", "i=0; while [ $i -lt 100 ]; do printf 'abcdefgh' >&$1; i=$((i+1)); done\n");
  Script("silent", "exit 3\n");
  Script("daemon", "printf 'early' >&$1; (sleep 5 >&$1 &) ; exit 0\n");
  static const struct {
    const char* program;
    size_t size;
    const char* start;
  } cases[] = {
      {"short", 14, "F:\\MAIL\\JNOVAK"},
      {"long", 255, "abcdefgh"},
      {"silent", 0, ""},
      {"daemon", 5, "early"},
  };
  for (const auto& c : cases) {
    std::string answer;
    ASSERT_EQ(Os().host().RunProgram(fake_.Path(c.program), {kAnswerBufferArgument}, &answer), kDosOk) << c.program;
    EXPECT_EQ(answer.size(), c.size) << c.program;
    EXPECT_EQ(answer.substr(0, std::string(c.start).size()), c.start) << c.program;
  }
}

TEST_F(ChildTest, ProgramThatCannotStart) {
  fake_.WriteFile("notexec", "data");
  std::string answer = "x";
  EXPECT_EQ(Os().host().RunProgram(fake_.Path("missing"), {"a"}, &answer), kDosFileNotFound);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(Os().host().RunProgram(fake_.Path("nodir/missing"), {"a"}, &answer), kDosPathNotFound);
  EXPECT_EQ(Os().host().RunProgram("Q:\\QUERY.EXE", {"a"}, &answer), kDosPathNotFound);
  EXPECT_EQ(Os().host().RunProgram(fake_.Path("notexec"), {"a"}, &answer), kDosAccessDenied);
}

}  // namespace
}  // namespace vorlix
