// Read-ahead of files on a scratch directory.
#include "platform/read_ahead_posix.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix_backend.h"

namespace vorlix::posix {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() {
    std::string pattern = "/tmp/vorlix-read-ahead-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  ~ReadAheadTest() override { ::nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

  std::string Host(const std::string& name) const { return dir_ + name; }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  // Files named F0.CNB, F1.CNB, ... listed under "N:\F0.CNB", ...
  std::vector<ReadAheadFiles::Listed> Board(size_t count, size_t size) {
    std::vector<ReadAheadFiles::Listed> files;
    for (size_t i = 0; i < count; ++i) {
      const std::string name = "F" + std::to_string(i) + ".CNB";
      Write(name, std::string(size, static_cast<char>('a' + i % 26)));
      files.push_back({"N:\\" + name, Host(name)});
    }
    return files;
  }
  // All bytes of a taken file, once the worker has read what its window
  // allows; "<not read ahead>" when Take refuses.
  static std::string Taken(ReadAheadFiles& ahead, const std::string& name) {
    ahead.WaitUntilResting();
    std::unique_ptr<ByteFile> file;
    if (!ahead.Take(name, &file)) return "<not read ahead>";
    std::string bytes;
    char block[4096];
    size_t got = 0;
    do {
      EXPECT_EQ(file->Read(block, sizeof block, &got), kDosOk);
      bytes.append(block, got);
    } while (got == sizeof block);
    EXPECT_EQ(file->Close(), kDosOk);
    return bytes;
  }

  std::string dir_;
};

TEST_F(ReadAheadTest, FilesTakenInOrderHoldTheirBytes) {
  // Empty, small, and larger than the text reader's 64 KB blocks.
  std::vector<std::string> contents = {"", "x", std::string("a\0b\r\n", 5)};
  std::string large;
  for (int i = 0; i < 70000; ++i) large += static_cast<char>(i * 7);
  contents.push_back(large);
  for (int i = 0; i < 40; ++i) contents.push_back("message " + std::to_string(i) + "\r\n");
  std::vector<ReadAheadFiles::Listed> files;
  for (size_t i = 0; i < contents.size(); ++i) {
    Write(std::to_string(i), contents[i]);
    files.push_back({"N:\\" + std::to_string(i), Host(std::to_string(i))});
  }
  ReadAheadFiles ahead(4);
  ahead.Start(files);
  for (size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(Taken(ahead, files[i].name), contents[i]) << i;
    EXPECT_EQ(Taken(ahead, files[i].name), "<not read ahead>") << "taken once: " << i;
  }
}

TEST_F(ReadAheadTest, TakesWhileTheFilesAreReadGiveTheirBytes) {
  // Taken as soon as asked for: read ahead, waited for, or refused and read
  // the ordinary way, the caller gets each file's bytes.
  std::vector<ReadAheadFiles::Listed> files;
  std::vector<std::string> contents;
  for (int i = 0; i < 300; ++i) {
    contents.push_back(std::string(static_cast<size_t>(i * 37 % 5000), static_cast<char>(i)));
    Write("M" + std::to_string(i), contents.back());
    files.push_back({"N:\\M" + std::to_string(i), Host("M" + std::to_string(i))});
  }
  for (size_t readers : {1u, 2u, 3u}) {
    ReadAheadFiles ahead(8, 20000, readers);
    ahead.Start(files);
    for (size_t i = 0; i < files.size(); ++i) {
      std::unique_ptr<ByteFile> file;
      std::string bytes;
      if (ahead.Take(files[i].name, &file)) {
        bytes.resize(contents[i].size() + 1);
        size_t got = 0;
        EXPECT_EQ(file->Read(bytes.data(), bytes.size(), &got), kDosOk);
        bytes.resize(got);
      } else {
        std::ifstream in(files[i].host, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      EXPECT_EQ(bytes, contents[i]) << readers << " readers, file " << i;
    }
  }
}

TEST_F(ReadAheadTest, TakenFileBehavesAsOpenedReadOnly) {
  Write("M.CNB", "0123456789");
  ReadAheadFiles ahead;
  ahead.Start({{"M", Host("M.CNB")}});
  ahead.WaitUntilResting();
  std::unique_ptr<ByteFile> file;
  ASSERT_TRUE(ahead.Take("M", &file));
  uint64_t size = 0, at = 0;
  ASSERT_EQ(file->Size(&size), kDosOk);
  EXPECT_EQ(size, 10u);
  char buffer[16];
  size_t got = 0;
  ASSERT_EQ(file->Seek(6), kDosOk);
  ASSERT_EQ(file->Read(buffer, 3, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "678");
  ASSERT_EQ(file->Position(&at), kDosOk);
  EXPECT_EQ(at, 9u);
  ASSERT_EQ(file->Read(buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "9");
  ASSERT_EQ(file->Seek(20), kDosOk);
  ASSERT_EQ(file->Read(buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->Write("x", 1), kDosWriteFault);
  EXPECT_EQ(file->Sync(), kDosOk);
  EXPECT_EQ(file->Close(), kDosOk);
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &got), kDosInvalidHandle);
  EXPECT_EQ(file->Write("x", 1), kDosInvalidHandle);
}

TEST_F(ReadAheadTest, WhatCannotBeReadWholeIsLeftToTheOrdinaryOpen) {
  ASSERT_EQ(::mkdir(Host("DIR").c_str(), 0777), 0);
  ASSERT_EQ(::mkfifo(Host("FIFO").c_str(), 0666), 0);
  Write("BIG", std::string(2000, 'b'));
  Write("FITS", std::string(1000, 'f'));
  static const struct {
    const char* what;
    std::string host;
    bool read;
  } cases[] = {
      {"missing", "MISSING", false},
      {"directory", "DIR", false},
      {"fifo without a writer", "FIFO", false},
      {"larger than the window", "BIG", false},
      {"as large as the window", "FITS", true},
      // Its size says 0, yet it reads as more.
      {"size no guide", "/proc/self/status", false},
  };
  std::vector<ReadAheadFiles::Listed> files;
  for (const auto& c : cases) files.push_back({c.what, c.host[0] == '/' ? c.host : Host(c.host)});
  ReadAheadFiles ahead(32, 1000);
  ahead.Start(files);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(Taken(ahead, files[i].name) != "<not read ahead>", cases[i].read) << cases[i].what;
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    EXPECT_EQ(ReadWholeFile(files[i].host, 1000, &bytes, &size), cases[i].read) << cases[i].what;
  }
}

TEST_F(ReadAheadTest, WindowStaysBoundedWhileTheCallerIsSlow) {
  static const struct {
    size_t mostFiles;
    size_t mostBytes;
    size_t fileSize;
    size_t readers;
  } cases[] = {
      {4, 1 << 20, 100, 2},  // bounded by the count
      {32, 1000, 300, 2},    // bounded by the bytes
      {1, 1 << 20, 10, 1},
      {3, 1 << 20, 10, 3},
  };
  for (const auto& c : cases) {
    const std::vector<ReadAheadFiles::Listed> files = Board(40, c.fileSize);
    ReadAheadFiles ahead(c.mostFiles, c.mostBytes, c.readers);
    ahead.Start(files);
    for (size_t i = 0; i < files.size(); ++i) {
      // The caller is slow: the worker rests each time before a file is taken.
      const ReadAheadFiles::Held held = ahead.WaitUntilResting();
      EXPECT_LE(held.jobs, c.mostFiles) << i;
      EXPECT_LT(held.bytes, (c.readers + 1) * c.mostBytes) << i;
      EXPECT_GE(held.jobs, 1u) << "read ahead at all: " << i;
      EXPECT_EQ(Taken(ahead, files[i].name), std::string(c.fileSize, static_cast<char>('a' + i % 26))) << i;
    }
    EXPECT_EQ(ahead.WaitUntilResting().jobs, 0u);
  }
}

TEST_F(ReadAheadTest, BoardsAppendedAheadGiveTheirBytes) {
  // Boards of a few files each, the next one appended while the current one
  // is taken, as a scan of many small boards lists them.
  std::vector<std::vector<ReadAheadFiles::Listed>> boards(120);
  std::vector<std::string> contents;
  for (size_t b = 0; b < boards.size(); ++b) {
    for (size_t i = 0; i < 1 + b % 7; ++i) {
      const std::string name = "B" + std::to_string(b) + "F" + std::to_string(i);
      contents.push_back(std::string(1 + (b * 31 + i * 17) % 3000, static_cast<char>('a' + b % 26)));
      Write(name, contents.back());
      boards[b].push_back({"N:\\" + name, Host(name)});
    }
  }
  for (size_t readers : {1u, 2u, 3u}) {
    ReadAheadFiles ahead(8, 20000, readers);
    ahead.Start({});
    ahead.Append(boards[0]);
    size_t at = 0;
    for (size_t b = 0; b < boards.size(); ++b) {
      if (b + 1 < boards.size()) ahead.Append(boards[b + 1]);
      for (const ReadAheadFiles::Listed& file : boards[b]) {
        std::unique_ptr<ByteFile> taken;
        std::string bytes;
        if (ahead.Take(file.name, &taken)) {
          bytes.resize(contents[at].size() + 1);
          size_t got = 0;
          EXPECT_EQ(taken->Read(bytes.data(), bytes.size(), &got), kDosOk);
          bytes.resize(got);
        } else {
          std::ifstream in(file.host, std::ios::binary);
          bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(bytes, contents[at]) << readers << " readers, " << file.name;
        ++at;
      }
    }
  }
  // Appended files are found by name past those passed over, and forgotten.
  ReadAheadFiles ahead;
  ahead.Start({boards[0][0]});
  ahead.Append(boards[3]);
  ahead.Append({boards[0][0]});  // listed twice: read ahead once
  EXPECT_EQ(Taken(ahead, boards[3][1].name), contents[1 + 2 + 3 + 1]);  // boards of 1, 2, 3 files before
  ahead.Forget(boards[3][2].name);
  EXPECT_EQ(Taken(ahead, boards[3][2].name), "<not read ahead>");
  EXPECT_EQ(Taken(ahead, boards[0][0].name), "<not read ahead>") << "passed over";
}

TEST_F(ReadAheadTest, SkippedReplacedAndForgottenFilesAreNotTaken) {
  const std::vector<ReadAheadFiles::Listed> files = Board(6, 10);
  ReadAheadFiles ahead;
  ahead.Start(files);
  EXPECT_EQ(Taken(ahead, "N:\\OTHER.CNB"), "<not read ahead>");
  EXPECT_EQ(Taken(ahead, files[2].name), std::string(10, 'c'));
  EXPECT_EQ(Taken(ahead, files[0].name), "<not read ahead>") << "passed over";
  ahead.WaitUntilResting();
  // Changed by the process after being read ahead: the change is announced.
  Write("F3.CNB", "changed");
  ahead.Forget("n:\\f3.cnb");
  EXPECT_EQ(Taken(ahead, files[3].name), "<not read ahead>");
  EXPECT_EQ(Taken(ahead, files[4].name), std::string(10, 'e'));

  ahead.Start({files[0], files[1]});
  EXPECT_EQ(Taken(ahead, files[5].name), "<not read ahead>") << "of the list replaced";
  EXPECT_EQ(Taken(ahead, files[1].name), std::string(10, 'b'));
  ahead.Start({});
  EXPECT_EQ(Taken(ahead, files[0].name), "<not read ahead>");
}

TEST_F(ReadAheadTest, ListDroppedWhileBeingRead) {
  // Ending with files still queued (the process exits in the middle of a board).
  const std::vector<ReadAheadFiles::Listed> files = Board(50, 1000);
  for (size_t taken : {0u, 1u, 20u}) {
    ReadAheadFiles ahead(8);
    ahead.Start(files);
    for (size_t i = 0; i < taken; ++i) {
      std::unique_ptr<ByteFile> file;
      ahead.Take(files[i].name, &file);  // read ahead or not, as the worker is
    }
  }
}

// What the listing gives, one text per entry.
std::vector<std::string> Described(const std::vector<FoundFile>& found) {
  std::vector<std::string> texts;
  for (const FoundFile& f : found) {
    texts.push_back(f.name + " " + std::to_string(f.size) + " " + std::to_string(f.attributes) + " " +
                    std::to_string(f.hostMode));
  }
  return texts;
}

TEST_F(ReadAheadTest, DirectoriesListedAheadAsTheSearchFindsThem) {
  ASSERT_EQ(::mkdir(Host("A").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Host("A/SUB").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Host("BIG").c_str(), 0755), 0);
  Write("A/2.CNB", "two");
  Write("A/1.cnb", "1");
  Write("A/.3.CNB", "hidden");
  for (const char* name : {"A/2.CNB", "A/.3.CNB"}) ASSERT_EQ(::chmod(Host(name).c_str(), 0644), 0);
  ASSERT_EQ(::chmod(Host("A/1.cnb").c_str(), 0744), 0);
  for (int i = 0; i < 40; ++i) Write("BIG/" + std::to_string(i) + ".CNB", "m");
  const auto listing = [this](const std::string& dir, const char* names, uint8_t mask, bool directories) {
    return ListAheadDirectories::Listed{"N:\\" + dir + "\\" + names, mask, directories, Host(dir), names};
  };
  const std::vector<ListAheadDirectories::Listed> listings = {
      listing("A", "*.CNB", 0, false),
      listing("A", "*.*", kAttrDirectory, true),
      listing("A", "*.CNB", kAttrHidden, false),
      listing("MISSING", "*.CNB", 0, false),
      listing("BIG", "*.CNB", 0, false),
  };
  // Room for twenty entries a listing: BIG is left to the caller.
  ListAheadDirectories ahead(8, 20 * (sizeof(FoundFile) + 16));
  ahead.Start(listings);
  ahead.WaitUntilResting();
  for (const auto& l : listings) {
    std::vector<FoundFile> expected;
    const bool listable = ListHostDirectory(l.hostDirectory, l.namePattern, l.attributeMask, l.directoriesOnly,
                                            20, &expected);
    std::vector<FoundFile> found;
    EXPECT_EQ(ahead.Take(l.pattern, l.attributeMask, l.directoriesOnly, &found), listable) << l.pattern;
    if (listable) {
      EXPECT_EQ(Described(found), Described(expected)) << l.pattern;
    }
  }
  std::vector<FoundFile> found;
  ASSERT_TRUE(ListHostDirectory(Host("A"), "*.CNB", kAttrHidden, false, 0, &found));
  EXPECT_EQ(Described(found), (std::vector<std::string>{".3.CNB 6 2 420", "1.cnb 1 32 484", "2.CNB 3 0 420"}));
}

TEST_F(ReadAheadTest, SearchesPassedOverOrForgottenAreNotTaken) {
  ASSERT_EQ(::mkdir(Host("A").c_str(), 0755), 0);
  Write("A/1.CNB", "1");
  std::vector<ListAheadDirectories::Listed> listings;
  for (const char* names : {"1.*", "2.*", "3.*", "4.*"}) {
    listings.push_back({std::string("N:\\A\\") + names, 0, false, Host("A"), names});
  }
  ListAheadDirectories ahead;
  ahead.Start(listings);
  ahead.WaitUntilResting();
  std::vector<FoundFile> found;
  EXPECT_FALSE(ahead.Take("N:\\A\\1.*", kAttrHidden, false, &found)) << "another mask";
  EXPECT_FALSE(ahead.Take("N:\\A\\1.*", 0, true, &found)) << "directories only";
  EXPECT_TRUE(ahead.Take(listings[1].pattern, 0, false, &found));
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(ahead.Take(listings[0].pattern, 0, false, &found)) << "passed over";
  ahead.ForgetAll();
  EXPECT_FALSE(ahead.Take(listings[2].pattern, 0, false, &found)) << "forgotten";
  ahead.Append({listings[0]});
  ahead.WaitUntilResting();
  EXPECT_TRUE(ahead.Take(listings[0].pattern, 0, false, &found)) << "listed again after the change";
  EXPECT_EQ(found.size(), 1u);
}

}  // namespace
}  // namespace vorlix::posix
