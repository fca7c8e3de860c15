// Staged files: their temporary names, naming without replacing, leftovers.
#include "durable/staged_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

class StagedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOutput();
    fake.MakeDir("d");
  }
  void TearDown() override { ResetOutput(); }

  // Offers "d\N.pkt" for attempts 0 .. tries-1.
  int Name(const std::string& temporary, uint32_t tries, std::string* named) {
    return NameStagedFile(
        temporary,
        [&](uint32_t attempt, std::string* name) {
          if (attempt >= tries) return false;
          *name = fake.Path("d") + "\\" + std::to_string(attempt) + ".pkt";
          return true;
        },
        named);
  }

  testing::FakePlatform fake;
  DurableState durable;
};

TEST_F(StagedFilesTest, TemporaryNames) {
  EXPECT_EQ(TemporaryFileName("D:\\NB", 0x1D95807D), "D:\\NB\\.vorlix-1D95807D.tmp");
  static const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {".vorlix-1D95807D.tmp", true}, {".vorlix-1d95807d.TMP", true}, {".vorlix-1D95807.tmp", false},
      {".vorlix-1D95807G.tmp", false}, {"vorlix-1D95807D.tmp", false}, {".vorlix-1D95807D.tm", false},
      {"1D95807D.cnb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;

  uint32_t number = 0;
  EXPECT_TRUE(NumberOfName("0000001a.CNB", ".cnb", &number));
  EXPECT_EQ(number, 0x1Au);
  EXPECT_FALSE(NumberOfName("0000001a.cnm", ".cnb", &number));
  EXPECT_FALSE(NumberOfName("000001a.cnb", ".cnb", &number));
}

TEST_F(StagedFilesTest, NamingNeverReplacesAFile) {
  fake.WriteFile("d/0.pkt", "older");
  fake.WriteFile("d/1.pkt", "older too");
  fake.WriteFile("d/.vorlix-00000001.tmp", "new");
  std::string named;
  EXPECT_EQ(Name(TemporaryFileName(fake.Path("d"), 1), 5, &named), kDosOk);
  EXPECT_EQ(named, fake.Path("d") + "\\2.pkt");
  EXPECT_EQ(fake.ReadFile("d/0.pkt"), "older");
  EXPECT_EQ(fake.ReadFile("d/1.pkt"), "older too");
  EXPECT_EQ(fake.ReadFile("d/2.pkt"), "new");

  // Every name offered taken: the file keeps its temporary name.
  fake.WriteFile("d/.vorlix-00000002.tmp", "newer");
  EXPECT_EQ(Name(TemporaryFileName(fake.Path("d"), 2), 2, &named), kDosFileExists);
  EXPECT_EQ(named, fake.Path("d") + "\\1.pkt");
  EXPECT_EQ(fake.ReadFile("d/.vorlix-00000002.tmp"), "newer");

  // Any other error ends the naming at once (here: no such staged file).
  EXPECT_EQ(Name(TemporaryFileName(fake.Path("d"), 3), 5, &named), kDosFileNotFound);
  EXPECT_EQ(named, fake.Path("d") + "\\0.pkt");
}

TEST_F(StagedFilesTest, LeftoversGoOncePerDirectoryAndOnlyOurOwn) {
  fake.WriteFile("d/.vorlix-00000001.tmp", "killed run");
  fake.WriteFile("d/.vorlix-0000001.tmp", "not ours");
  fake.WriteFile("d/00000001.cnb", "a message");
  RemoveLeftoverFiles(durable, fake.Path("d"));
  EXPECT_EQ(fake.List("d"), (std::vector<std::string>{".vorlix-0000001.tmp", "00000001.cnb"}));
  // Written by this run since: the same directory, spelt otherwise, is not cleared again.
  fake.WriteFile("d/.vorlix-00000002.tmp", "this run");
  RemoveLeftoverFiles(durable, fake.Path("d") + "\\.\\");
  RemoveLeftoverFiles(durable, fake.Path("d"));
  EXPECT_TRUE(fake.Exists("d/.vorlix-00000002.tmp"));
  durable = DurableState{};  // the next run
  RemoveLeftoverFiles(durable, fake.Path("d"));
  EXPECT_FALSE(fake.Exists("d/.vorlix-00000002.tmp"));
}

}  // namespace
}  // namespace vorlix
