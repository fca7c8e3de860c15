// The path mapping of the POSIX backend and its directory cache, on a
// scratch directory.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform_fake.h"
#include "platform/posix/posix_backend.h"

namespace vorlix {
namespace {

class PathTest : public ::testing::Test {
 protected:
  PathTest() {
    fake_.env["DOS_DRIVE_C"] = fake_.root() + "c";
    fake_.env["DOS_DRIVE_F"] = fake_.root() + "f/";
    fake_.MakeDir("c/PMAIL/NB");
    fake_.MakeDir("f/Mail/jnovak");
    fake_.WriteFile("c/PMAIL/pmail.cfg", "x");
  }
  posix::PathContext Context() {
    return posix::PathContext{[this](const std::string& n, std::string* v) { return fake_.GetEnv(n, v); },
                              fake_.root()};
  }
  testing::FakePlatform fake_{testing::Storage::kDisk};  // the mapping of real directories
};

TEST_F(PathTest, DrivesSeparatorsAndCase) {
  const std::string r = fake_.root();
  static const struct {
    const char* dos;
    std::string host;
    bool exists;
    bool parentExists;
  } cases[] = {
      {"C:\\PMAIL\\PMAIL.CFG", r + "c/PMAIL/pmail.cfg", true, true},
      {"c:/pmail/nb", r + "c/PMAIL/NB", true, true},
      {"C:PMAIL\\\\NB\\", r + "c/PMAIL/NB", true, true},
      {"C:", r + "c", true, true},
      {"C:\\", r + "c", true, true},
      {"F:\\MAIL\\JNOVAK\\NEW.CNM", r + "f/Mail/jnovak/NEW.CNM", false, true},
      {"F:\\MAIL\\NOBODY\\NEW.CNM", r + "f/Mail/NOBODY/NEW.CNM", false, false},
      {"c\\pmail\\PMAIL.cfg", r + "c/PMAIL/pmail.cfg", true, true},
  };
  for (const auto& c : cases) {
    posix::MappedPath m;
    ASSERT_EQ(posix::MapPath(c.dos, Context(), &m), kDosOk) << c.dos;
    EXPECT_EQ(m.host, c.host) << c.dos;
    EXPECT_EQ(m.exists, c.exists) << c.dos;
    EXPECT_EQ(m.parentExists, c.parentExists) << c.dos;
  }
  posix::MappedPath m;
  for (const char* bad : {"D:\\X", "d:", ""}) {
    EXPECT_EQ(posix::MapPath(bad, Context(), &m), kDosPathNotFound) << bad;
  }
  fake_.env["DOS_DRIVE_E"] = "";
  EXPECT_EQ(posix::MapPath("E:\\X", Context(), &m), kDosPathNotFound);
}

TEST_F(PathTest, CacheFollowsOwnAndForeignChanges) {
  std::vector<FoundFile> found;
  std::unique_ptr<ByteFile> f;
  // Our own creations, renames and removals are seen at once.
  for (int i = 0; i < 200; ++i) {
    char name[32];
    snprintf(name, sizeof name, "C:\\PMAIL\\NB\\%08X.CNB", i);
    ASSERT_EQ(Os().files().Open(name, OpenMode::kCreateNew, &f), kDosOk) << name;
    f.reset();
  }
  EXPECT_EQ(Os().files().Open("c:\\pmail\\nb\\000000c7.cnb", OpenMode::kCreateNew, &f), kDosFileExists);
  ASSERT_EQ(Os().files().Rename("C:\\PMAIL\\NB\\00000001.CNB", "C:\\PMAIL\\NB\\Renamed.Cnb"), kDosOk);
  EXPECT_EQ(Os().files().Open("c:\\pmail\\nb\\renamed.cnb", OpenMode::kRead, &f), kDosOk);
  EXPECT_EQ(Os().files().Open("c:\\pmail\\nb\\00000001.cnb", OpenMode::kRead, &f), kDosFileNotFound);
  ASSERT_EQ(Os().files().Remove("c:\\pmail\\nb\\renamed.CNB"), kDosOk);
  EXPECT_EQ(Os().files().Open("c:\\pmail\\nb\\RENAMED.CNB", OpenMode::kRead, &f), kDosFileNotFound);

  // A file another program adds is found once the directory's time moves on.
  ASSERT_EQ(Os().files().Open("c:\\pmail\\nb\\foreign.cnb", OpenMode::kRead, &f), kDosFileNotFound);
  std::string dir = fake_.Path("c/PMAIL/NB");
  std::string other = dir + "/Foreign.CNB";
  FILE* file = fopen(other.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  EXPECT_EQ(Os().files().Open("c:\\pmail\\nb\\foreign.cnb", OpenMode::kRead, &f), kDosOk);
}

TEST_F(PathTest, TwoSpellingsOfOneNameStayApart) {
  fake_.WriteFile("c/PMAIL/NB/a.cnb", "lower");
  fake_.WriteFile("c/PMAIL/NB/A.CNB", "upper");
  std::vector<FoundFile> found;
  ASSERT_EQ(Os().files().FindFiles("C:\\PMAIL\\NB\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "A.CNB");  // same letters: byte order decides
  EXPECT_EQ(found[1].name, "a.cnb");
  // The exact spelling wins; another spelling takes the first in byte order.
  std::unique_ptr<TextReader> reader;
  std::string line;
  ASSERT_EQ(OpenTextRead("C:\\PMAIL\\NB\\a.cnb", &reader), kDosOk);
  ASSERT_TRUE(reader->ReadLine(&line));
  EXPECT_EQ(line, "lower");
  ASSERT_EQ(OpenTextRead("C:\\PMAIL\\NB\\A.cnb", &reader), kDosOk);
  ASSERT_TRUE(reader->ReadLine(&line));
  EXPECT_EQ(line, "upper");
  // Removing one spelling leaves the other reachable.
  ASSERT_EQ(Os().files().Remove("C:\\PMAIL\\NB\\A.CNB"), kDosOk);
  ASSERT_EQ(OpenTextRead("C:\\PMAIL\\NB\\A.cnb", &reader), kDosOk);
  ASSERT_TRUE(reader->ReadLine(&line));
  EXPECT_EQ(line, "lower");
}

}  // namespace
}  // namespace vorlix
