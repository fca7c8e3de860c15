// Reading and listing ahead over the in-memory file system: what is taken is
// what the call itself would give, the windows stay bounded, and what was
// passed over, replaced or changed is never given.
#include "platform/read_ahead.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory_file_system_fake.h"

namespace vorlix::host {
namespace {

// Counts the searches that reach it: a search listed ahead does not.
class CountingFiles : public testing::MemoryFileSystem {
 public:
  CountingFiles() : MemoryFileSystem(PathContext{nullptr, "/"}) {}
  DosError Find(const ListingRequest& search, std::vector<FoundFile>* found) override {
    ++finds;
    return MemoryFileSystem::Find(search, found);
  }
  int finds = 0;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  static std::string Path(const std::string& name) { return "/n/" + name; }
  void Write(const std::string& name, const std::string& bytes) { files_.WriteFile(Path(name), bytes); }
  // Files F0.CNB, F1.CNB, ...
  std::vector<std::string> Board(size_t count, size_t size) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
      const std::string name = "F" + std::to_string(i) + ".CNB";
      Write(name, std::string(size, static_cast<char>('a' + i % 26)));
      paths.push_back(Path(name));
    }
    return paths;
  }
  // All bytes of an opened file, once the readers rest; "<not read ahead>"
  // when the open reached the inner file system.
  std::string Taken(ReadAheadFileSystem& ahead, const std::string& path) {
    ahead.FilesResting();
    files_.filesRead.clear();
    std::unique_ptr<ByteFile> file;
    if (ahead.Open(path, OpenMode::kRead, &file) != kDosOk) return "<not there>";
    const bool wasAhead = files_.filesRead.empty();
    std::string bytes = All(*file);
    return wasAhead ? bytes : "<not read ahead>";
  }
  static std::string All(ByteFile& file) {
    std::string bytes;
    char block[4096];
    size_t got = 0;
    do {
      EXPECT_EQ(file.Read(block, sizeof block, &got), kDosOk);
      bytes.append(block, got);
    } while (got == sizeof block);
    EXPECT_EQ(file.Close(), kDosOk);
    return bytes;
  }
  static ReadAheadFileSystem::Limits Files(size_t mostFiles, size_t mostBytes = size_t{2} << 20, size_t readers = 2) {
    ReadAheadFileSystem::Limits limits;
    limits.mostFiles = mostFiles;
    limits.mostFileBytes = mostBytes;
    limits.readers = readers;
    return limits;
  }

  CountingFiles files_;
};

TEST_F(ReadAheadTest, FilesTakenInOrderHoldTheirBytes) {
  // Empty, small, and larger than the text reader's 64 KB blocks.
  std::vector<std::string> contents = {"", "x", std::string("a\0b\r\n", 5)};
  std::string large;
  for (int i = 0; i < 70000; ++i) large += static_cast<char>(i * 7);
  contents.push_back(large);
  for (int i = 0; i < 40; ++i) contents.push_back("message " + std::to_string(i) + "\r\n");
  std::vector<std::string> paths;
  for (size_t i = 0; i < contents.size(); ++i) {
    Write(std::to_string(i), contents[i]);
    paths.push_back(Path(std::to_string(i)));
  }
  ReadAheadFileSystem ahead(&files_, Files(4));
  ahead.ReadAhead(paths);
  for (size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(Taken(ahead, paths[i]), contents[i]) << i;
    EXPECT_EQ(Taken(ahead, paths[i]), "<not read ahead>") << "taken once: " << i;
  }
}

TEST_F(ReadAheadTest, OpensWhileTheFilesAreReadGiveTheirBytes) {
  // Opened as soon as asked for: read ahead, waited for, or read the
  // ordinary way, the caller gets each file's bytes.
  std::vector<std::string> paths, contents;
  for (int i = 0; i < 300; ++i) {
    contents.push_back(std::string(static_cast<size_t>(i * 37 % 5000), static_cast<char>(i)));
    Write("M" + std::to_string(i), contents.back());
    paths.push_back(Path("M" + std::to_string(i)));
  }
  for (size_t readers : {1u, 2u, 3u}) {
    ReadAheadFileSystem ahead(&files_, Files(8, 20000, readers));
    ahead.ReadAhead(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
      std::unique_ptr<ByteFile> file;
      ASSERT_EQ(ahead.Open(paths[i], OpenMode::kRead, &file), kDosOk);
      EXPECT_EQ(All(*file), contents[i]) << readers << " readers, file " << i;
    }
  }
}

TEST_F(ReadAheadTest, TakenFileBehavesAsOpenedReadOnly) {
  Write("M.CNB", "0123456789");
  ReadAheadFileSystem ahead(&files_);
  ahead.ReadAhead({Path("M.CNB")});
  ahead.FilesResting();
  std::unique_ptr<ByteFile> file;
  ASSERT_EQ(ahead.Open(Path("M.CNB"), OpenMode::kRead, &file), kDosOk);
  EXPECT_TRUE(files_.filesRead.empty()) << "read ahead";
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
    const std::vector<std::string> paths = Board(40, c.fileSize);
    ReadAheadFileSystem ahead(&files_, Files(c.mostFiles, c.mostBytes, c.readers));
    ahead.ReadAhead(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
      // The caller is slow: the readers rest each time before a file is taken.
      const WorkAhead::Held held = ahead.FilesResting();
      EXPECT_LE(held.jobs, c.mostFiles) << i;
      EXPECT_LT(held.bytes, (c.readers + 1) * c.mostBytes) << i;
      EXPECT_GE(held.jobs, 1u) << "read ahead at all: " << i;
      EXPECT_EQ(Taken(ahead, paths[i]), std::string(c.fileSize, static_cast<char>('a' + i % 26))) << i;
    }
    EXPECT_EQ(ahead.FilesResting().jobs, 0u);
  }
}

TEST_F(ReadAheadTest, BoardsAppendedAheadGiveTheirBytes) {
  // Boards of a few files each, the next one appended while the current one
  // is taken, as a scan of many small boards lists them.
  std::vector<std::vector<std::string>> boards(120);
  std::vector<std::string> contents;
  for (size_t b = 0; b < boards.size(); ++b) {
    for (size_t i = 0; i < 1 + b % 7; ++i) {
      const std::string name = "B" + std::to_string(b) + "F" + std::to_string(i);
      contents.push_back(std::string(1 + (b * 31 + i * 17) % 3000, static_cast<char>('a' + b % 26)));
      Write(name, contents.back());
      boards[b].push_back(Path(name));
    }
  }
  for (size_t readers : {1u, 2u, 3u}) {
    ReadAheadFileSystem ahead(&files_, Files(8, 20000, readers));
    ahead.ReadAhead({});
    ahead.ReadAheadMore(boards[0]);
    size_t at = 0;
    for (size_t b = 0; b < boards.size(); ++b) {
      if (b + 1 < boards.size()) ahead.ReadAheadMore(boards[b + 1]);
      for (const std::string& path : boards[b]) {
        std::unique_ptr<ByteFile> file;
        ASSERT_EQ(ahead.Open(path, OpenMode::kRead, &file), kDosOk);
        EXPECT_EQ(All(*file), contents[at]) << readers << " readers, " << path;
        ++at;
      }
    }
  }
  // Appended files are found by name past those passed over; a file written
  // through the wrapper is opened as it is now.
  ReadAheadFileSystem ahead(&files_);
  ahead.ReadAhead({boards[0][0]});
  ahead.ReadAheadMore(boards[3]);
  ahead.ReadAheadMore({boards[0][0]});  // listed twice: read ahead once
  EXPECT_EQ(Taken(ahead, boards[3][1]), contents[1 + 2 + 3 + 1]);  // boards of 1, 2, 3 files before
  std::unique_ptr<ByteFile> file;
  ASSERT_EQ(ahead.Open(boards[3][2], OpenMode::kAppend, &file), kDosOk);
  ASSERT_EQ(file->Write("+", 1), kDosOk);
  ASSERT_EQ(file->Close(), kDosOk);
  EXPECT_EQ(Taken(ahead, boards[3][2]), "<not read ahead>");
  EXPECT_EQ(files_.ReadFile(boards[3][2]), contents[1 + 2 + 3 + 2] + "+");
  EXPECT_EQ(Taken(ahead, boards[0][0]), "<not read ahead>") << "passed over";
}

TEST_F(ReadAheadTest, SkippedReplacedAndChangedFilesAreNotTaken) {
  const std::vector<std::string> paths = Board(6, 10);
  ReadAheadFileSystem ahead(&files_);
  ahead.ReadAhead(paths);
  EXPECT_EQ(Taken(ahead, Path("OTHER.CNB")), "<not there>");
  EXPECT_EQ(Taken(ahead, paths[2]), std::string(10, 'c'));
  EXPECT_EQ(Taken(ahead, paths[0]), "<not read ahead>") << "passed over";
  ahead.FilesResting();
  // Changed through the wrapper after being read ahead, in another spelling.
  std::unique_ptr<ByteFile> file;
  ASSERT_EQ(ahead.Open("/N/f3.cnb", OpenMode::kCreate, &file), kDosOk);
  ASSERT_EQ(file->Write("changed", 7), kDosOk);
  ASSERT_EQ(file->Close(), kDosOk);
  EXPECT_EQ(Taken(ahead, paths[3]), "<not read ahead>");
  ASSERT_EQ(ahead.Remove(paths[4]), kDosOk);
  EXPECT_EQ(Taken(ahead, paths[4]), "<not there>");
  EXPECT_EQ(Taken(ahead, paths[5]), std::string(10, 'f'));

  ahead.ReadAhead({paths[0], paths[1]});
  EXPECT_EQ(Taken(ahead, paths[5]), "<not read ahead>") << "of the list replaced";
  EXPECT_EQ(Taken(ahead, paths[1]), std::string(10, 'b'));
  ahead.ReadAhead({});
  EXPECT_EQ(Taken(ahead, paths[0]), "<not read ahead>");
}

TEST_F(ReadAheadTest, EndsWhileFilesAreBeingRead) {
  // The process exits in the middle of a board.
  const std::vector<std::string> paths = Board(50, 1000);
  for (size_t taken : {0u, 1u, 20u}) {
    ReadAheadFileSystem ahead(&files_, Files(8));
    ahead.ReadAhead(paths);
    for (size_t i = 0; i < taken; ++i) {
      std::unique_ptr<ByteFile> file;
      ASSERT_EQ(ahead.Open(paths[i], OpenMode::kRead, &file), kDosOk);
    }
  }
}

// What a listing gives, one text per entry.
std::vector<std::string> Described(const std::vector<FoundFile>& found) {
  std::vector<std::string> texts;
  for (const FoundFile& f : found) {
    texts.push_back(f.name + " " + std::to_string(f.size) + " " + std::to_string(f.attributes));
  }
  return texts;
}

TEST_F(ReadAheadTest, DirectoriesListedAheadAsTheSearchFindsThem) {
  files_.MakeDirectories("/n/A/SUB");
  files_.MakeDirectories("/n/BIG");
  Write("A/2.CNB", "two");
  Write("A/1.cnb", "1");
  Write("A/.3.CNB", "hidden");
  ASSERT_EQ(files_.SetAttributes("/n/A/1.cnb", kAttrArchive), kDosOk);
  for (int i = 0; i < 40; ++i) Write("BIG/" + std::to_string(i) + ".CNB", "m");
  const std::vector<ListingRequest> searches = {
      {"/n/A/*.CNB", 0, false},           {"/n/A/*.*", kAttrDirectory, true}, {"/n/A/*.CNB", kAttrHidden, false},
      {"/n/MISSING/*.CNB", 0, false},     {"/n/BIG/*.CNB", 0, false},
  };
  const bool listedAhead[] = {true, true, true, false, false};
  // Room for twenty entries a listing: BIG is left to the caller.
  ReadAheadFileSystem::Limits limits;
  limits.mostListingBytes = 20 * (sizeof(FoundFile) + 16);
  ReadAheadFileSystem ahead(&files_, limits);
  ahead.ListAhead(searches);
  ahead.ListingsResting();
  for (size_t i = 0; i < searches.size(); ++i) {
    std::vector<FoundFile> expected, found;
    const DosError rc = files_.Find(searches[i], &expected);
    files_.finds = 0;
    EXPECT_EQ(ahead.Find(searches[i], &found), rc) << searches[i].pattern;
    EXPECT_EQ(files_.finds == 0, listedAhead[i]) << searches[i].pattern;
    EXPECT_EQ(Described(found), Described(expected)) << searches[i].pattern;
  }
  std::vector<FoundFile> found;
  ASSERT_EQ(files_.Find({"/n/A/*.CNB", kAttrHidden, false}, &found), kDosOk);
  EXPECT_EQ(Described(found), (std::vector<std::string>{".3.CNB 6 2", "1.cnb 1 32", "2.CNB 3 0"}));
}

TEST_F(ReadAheadTest, SearchesPassedOverOrForgottenAreNotTaken) {
  Write("A/1.CNB", "1");
  std::vector<ListingRequest> searches;
  for (const char* names : {"1.*", "2.*", "3.*", "4.*"}) searches.push_back({std::string("/n/A/") + names, 0, false});
  ReadAheadFileSystem ahead(&files_);
  ahead.ListAhead(searches);
  ahead.ListingsResting();
  std::vector<FoundFile> found;
  const auto listedAhead = [&](const ListingRequest& search) {
    files_.finds = 0;
    EXPECT_EQ(ahead.Find(search, &found), kDosOk) << search.pattern;
    return files_.finds == 0;
  };
  EXPECT_FALSE(listedAhead({"/n/A/1.*", kAttrHidden, false})) << "another mask";
  EXPECT_FALSE(listedAhead({"/n/A/1.*", 0, true})) << "directories only";
  EXPECT_TRUE(listedAhead(searches[1]));
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(listedAhead(searches[0])) << "passed over";
  ASSERT_EQ(ahead.SetAttributes("/n/A/1.CNB", kAttrArchive), kDosOk);
  EXPECT_TRUE(listedAhead(searches[2])) << "kept: the change is to a name it does not show";
  ahead.ListAheadMore({searches[0]});
  ahead.ListingsResting();
  EXPECT_TRUE(listedAhead(searches[0])) << "listed again after the change";
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attributes, kAttrArchive);
  ahead.ListAhead({searches[3]});
  ahead.ListingsResting();
  ahead.ForgetListings();  // a child program ran
  EXPECT_FALSE(listedAhead(searches[3]));
}

// A scan writes its packet and serial counter between the boards it lists
// ahead: a change drops only the listings that may show what it changed.
TEST_F(ReadAheadTest, ChangesDropTheListingsThatMayShowThem) {
  files_.MakeDirectories("/n/B");
  Write("A/1.CNB", "1");
  Write("A/X.SN", "x");
  Write("B/2.CNB", "2");
  const std::vector<ListingRequest> searches = {
      {"/n/A/*.CNB", 0, false}, {"/n/B/*.CNB", 0, false}, {"/n/A/*.*", kAttrDirectory, false}, {"/n/A/*.SN", 0, false}};
  ReadAheadFileSystem ahead(&files_);
  std::vector<FoundFile> found;
  const auto listedAhead = [&](const ListingRequest& search) {
    files_.finds = 0;
    EXPECT_EQ(ahead.Find(search, &found), kDosOk) << search.pattern;
    return files_.finds == 0;
  };
  ahead.ListAhead(searches);
  ahead.ListingsResting();
  std::unique_ptr<ByteFile> file;
  ASSERT_EQ(ahead.Open("/n/A/X.SN", OpenMode::kCreate, &file), kDosOk);
  ASSERT_EQ(file->Write("longer", 6), kDosOk);
  ASSERT_EQ(file->Close(), kDosOk);
  EXPECT_TRUE(listedAhead(searches[0]));
  EXPECT_TRUE(listedAhead(searches[1]));
  EXPECT_FALSE(listedAhead(searches[2])) << "shows directories, whose dates the change moves";
  EXPECT_FALSE(listedAhead(searches[3])) << "shows the file written";
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 6u);

  // A name is matched in any directory and any case; a rename drops all.
  ahead.ListAhead({searches[0], searches[1], searches[3]});
  ahead.ListingsResting();
  ASSERT_EQ(ahead.SetAttributes("/n/A/1.cnb", kAttrArchive), kDosOk);
  EXPECT_FALSE(listedAhead(searches[0]));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attributes, kAttrArchive);
  EXPECT_FALSE(listedAhead(searches[1]));
  EXPECT_TRUE(listedAhead(searches[3]));
  ahead.ListAhead({searches[1]});
  ahead.ListingsResting();
  ASSERT_EQ(ahead.Rename("/n/A/X.SN", "/n/A/Y.SN"), kDosOk);
  EXPECT_FALSE(listedAhead(searches[1]));
}

// The converting thread keeps a core to itself where the machine has one to
// spare; readers and listers never outnumber the cores.
TEST(ReadAheadLimits, NoMoreWorkersThanTheCoresAllow) {
  struct Case {
    size_t cores, readers, listers;
  };
  const ReadAheadFileSystem::Limits full;
  for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 3}, Case{16, full.readers, full.listers}}) {
    const ReadAheadFileSystem::Limits limits = ReadAheadFileSystem::LimitsFor(c.cores);
    EXPECT_EQ(limits.readers, c.readers) << c.cores << " cores";
    EXPECT_EQ(limits.listers, c.listers) << c.cores << " cores";
    EXPECT_EQ(limits.mostFiles, full.mostFiles);
    EXPECT_EQ(limits.mostListingBytes, full.mostListingBytes);
  }
}

}  // namespace
}  // namespace vorlix::host
