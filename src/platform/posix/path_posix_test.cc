// The path mapping and its directory cache, through the test double.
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
  testing::FakePlatform fake_;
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
    ASSERT_EQ(Os().Open(name, OpenMode::kCreateNew, &f), kDosOk) << name;
    f.reset();
  }
  EXPECT_EQ(Os().Open("c:\\pmail\\nb\\000000c7.cnb", OpenMode::kCreateNew, &f), kDosFileExists);
  ASSERT_EQ(Os().Rename("C:\\PMAIL\\NB\\00000001.CNB", "C:\\PMAIL\\NB\\Renamed.Cnb"), kDosOk);
  EXPECT_EQ(Os().Open("c:\\pmail\\nb\\renamed.cnb", OpenMode::kRead, &f), kDosOk);
  EXPECT_EQ(Os().Open("c:\\pmail\\nb\\00000001.cnb", OpenMode::kRead, &f), kDosFileNotFound);
  ASSERT_EQ(Os().Remove("c:\\pmail\\nb\\renamed.CNB"), kDosOk);
  EXPECT_EQ(Os().Open("c:\\pmail\\nb\\RENAMED.CNB", OpenMode::kRead, &f), kDosFileNotFound);

  // A file another program adds is found once the directory's time moves on.
  ASSERT_EQ(Os().Open("c:\\pmail\\nb\\foreign.cnb", OpenMode::kRead, &f), kDosFileNotFound);
  std::string dir = fake_.Path("c/PMAIL/NB");
  std::string other = dir + "/Foreign.CNB";
  FILE* file = fopen(other.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  EXPECT_EQ(Os().Open("c:\\pmail\\nb\\foreign.cnb", OpenMode::kRead, &f), kDosOk);
}

TEST_F(PathTest, TwoSpellingsOfOneNameStayApart) {
  fake_.WriteFile("c/PMAIL/NB/a.cnb", "lower");
  fake_.WriteFile("c/PMAIL/NB/A.CNB", "upper");
  std::vector<FoundFile> found;
  ASSERT_EQ(Os().FindFiles("C:\\PMAIL\\NB\\*.CNB", 0, &found), kDosOk);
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
  ASSERT_EQ(Os().Remove("C:\\PMAIL\\NB\\A.CNB"), kDosOk);
  ASSERT_EQ(OpenTextRead("C:\\PMAIL\\NB\\A.cnb", &reader), kDosOk);
  ASSERT_TRUE(reader->ReadLine(&line));
  EXPECT_EQ(line, "lower");
}

std::string UpperName(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Name `index` of a test; `cases` picks other spellings of it.
std::string OtherName(uint32_t index, uint32_t cases) {
  std::string name = ".vorlix-" + std::to_string(index) + ".tmp";
  if (cases & 1) name[1] = 'V';
  if (cases & 2) name.back() = 'P';
  return name;
}

// Numbered names of six prefixes (more than are kept as numbers), numbers
// with letters and at the top of the range.
std::string NumberedTestName(uint32_t index, uint32_t cases) {
  static const char* const kPrefixes[] = {"", ".vorlix-", "a", "b", "c", "d"};
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  const uint32_t number = index % 3 == 0 ? 0xFFFFFFFFu - index / 3 % 3 : 0x3000ABC0u + index * 0x10u;
  std::string name = kPrefixes[index % 6];
  if (cases & 4) name = UpperName(name);
  for (int shift = 28; shift >= 0; shift -= 4) name += ((cases & 2) ? kLower : kUpper)[(number >> shift) & 0xF];
  name += (cases & 1) ? ".CNB" : ".cnb";
  return name;
}

// The compact table of names against a plain list, through many additions
// and removals (rebuilds, removed slots, two spellings of one name, a name
// entered twice).
TEST(DirectoryNames, AgreesWithAListOfNames) {
  static const struct {
    const char* what;
    std::string (*spelling)(uint32_t index, uint32_t cases);
  } kinds[] = {{"other names", OtherName}, {"numbered names", NumberedTestName}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    posix::DirectoryNames names;
    std::vector<std::string> model;
    uint32_t x = 7;
    for (int i = 0; i < 6000; ++i) {
      x = x * 1103515245u + 12345u;
      const std::string name = kind.spelling((x >> 4) % 700, (x >> 20) & 7);
      if ((x >> 28) < 9) {
        names.Add(name);
        model.push_back(name);
      } else {
        auto it = std::find(model.begin(), model.end(), name);
        ASSERT_EQ(names.Remove(name), it != model.end()) << name;
        if (it != model.end()) model.erase(it);
      }
      if (i % 500 != 0) continue;
      for (uint32_t n = 0; n < 700; n += 7) {
        const std::string probe = UpperName(kind.spelling(n, 0));
        const std::string folded = posix::FoldName(probe);
        std::string best;
        for (const std::string& m : model) {
          if ((best.empty() || m < best) && posix::FoldName(m) == folded) best = m;
        }
        std::string actual;
        ASSERT_EQ(names.Find(probe, &actual), !best.empty()) << probe;
        if (!best.empty()) {
          EXPECT_EQ(actual, best) << probe;
        }
        const std::string exact = kind.spelling(n, 0);
        EXPECT_EQ(names.Holds(exact), std::find(model.begin(), model.end(), exact) != model.end()) << exact;
      }
    }
    names.Clear();
    std::string actual;
    EXPECT_FALSE(names.Find(kind.spelling(0, 0), &actual));
  }
}

// The numbers of names against a plain set: numbers a fixed step apart (long
// clusters), the number that marks a free slot, removals in every order and
// down to nothing.
TEST(NumberSet, AgreesWithASetOfNumbers) {
  posix::NumberSet numbers;
  std::set<uint32_t> model;
  uint32_t x = 99;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      x = x * 1103515245u + 12345u;
      const uint32_t v = (x >> 8) % 900;
      const uint32_t number = v == 0 ? 0xFFFFFFFFu : v * 0x7D0u;
      const bool held = model.count(number) == 1;
      if ((x >> 29) < 5) {
        ASSERT_EQ(numbers.Add(number), !held) << number;
        model.insert(number);
      } else {
        ASSERT_EQ(numbers.Remove(number), held) << number;
        model.erase(number);
      }
    }
    for (uint32_t v = 0; v < 900; ++v) {
      const uint32_t number = v == 0 ? 0xFFFFFFFFu : v * 0x7D0u;
      ASSERT_EQ(numbers.Holds(number), model.count(number) == 1) << number;
      ASSERT_FALSE(numbers.Holds(number + 1)) << number + 1;
    }
    for (uint32_t number : std::vector<uint32_t>(model.begin(), model.end())) {
      if (round == 1 || number % 3 == 0) {
        ASSERT_TRUE(numbers.Remove(number)) << number;
        model.erase(number);
      }
    }
  }
  EXPECT_TRUE(numbers.Empty());
}

}  // namespace
}  // namespace vorlix
