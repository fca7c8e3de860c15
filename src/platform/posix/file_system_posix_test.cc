// What the POSIX file system does with what only a POSIX host has:
// permission bits, links, pipes. What every file system does is in the
// contract test.
#include <cstdint>
#include <cstdlib>
#include <ftw.h>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix/posix_backend.h"
#include "platform/posix/sync_round_posix.h"

namespace vorlix {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::chmod(path, 0700);
  return ::remove(path);
}

class PosixFilesTest : public ::testing::Test {
 protected:
  PosixFilesTest() : dir_(MakeScratch()), fs_(Context()) { posix::ResetDirectoryCache(); }
  ~PosixFilesTest() override {
    ::nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    posix::ResetDirectoryCache();
  }
  static std::string MakeScratch() {
    std::string pattern = "/tmp/vorlix-posix-files-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern + "/";
  }
  host::PathContext Context() {
    return host::PathContext{[this](const std::string& name, std::string* value) {
                               if (name != "DOS_DRIVE_T") return false;
                               *value = dir_;
                               return true;
                             },
                             dir_};
  }
  std::string Host(const std::string& name) const { return dir_ + name; }
  DosError Put(const std::string& path, const std::string& bytes) {
    std::unique_ptr<ByteFile> f;
    DosError rc = fs_.Open(path, OpenMode::kCreate, &f);
    if (rc != kDosOk) return rc;
    rc = f->Write(bytes.data(), bytes.size());
    const DosError closed = f->Close();
    return rc != kDosOk ? rc : closed;
  }

  std::string dir_;
  posix::PosixFileSystem fs_;
};

// syncfs stands for the syncs of single files only where the file system is
// known to write back everything and report its errors.
TEST(WholeSyncType, LocalFileSystemsOnly) {
  static const struct {
    int64_t type;
    bool whole;
  } cases[] = {
      {0xEF53, true},       {0x58465342, true},  {0x9123683E, true},  {0xF2F52010, true},
      {0x01021994, true},   {0x6969, false},     {0xFF534D42, false}, {0xFE534D42, false},
      {0x65735546, false},  {0x794C7630, false}, {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(posix::WholeSyncType(c.type), c.whole) << std::hex << c.type;
}

// A failed syncfs tells every ticket of the round: consecutive ones are kept
// as runs, and gaps, repeats and tickets out of order all come back.
TEST(TicketRuns, GivesBackEveryTicketAdded) {
  const std::vector<std::vector<uint64_t>> cases = {
      {},        {7},          {0, 1, 2, 3},       {0, 1, 3, 4, 9},    {5, 5, 6},
      {3, 2, 1}, {4, 5, 0, 1}, {UINT64_MAX - 1, UINT64_MAX, 0},
  };
  for (const std::vector<uint64_t>& added : cases) {
    posix::TicketRuns runs;
    for (uint64_t ticket : added) runs.Add(ticket);
    std::vector<uint64_t> given;
    runs.ForEach([&](uint64_t ticket) { given.push_back(ticket); });
    EXPECT_EQ(given, added);
    EXPECT_EQ(runs.Empty(), added.empty());
    runs.Clear();
    EXPECT_TRUE(runs.Empty());
  }
}

// Whether the round syncs the file system or each file, a file that cannot be
// synced is told by its ticket, and only it; the next round starts empty.
TEST_F(PosixFilesTest, SyncRoundTellsTheFilesThatFailed) {
  ASSERT_EQ(Put("T:\\A.CNB", "a"), kDosOk);
  ASSERT_EQ(Put("T:\\B.CNB", "b"), kDosOk);
  ASSERT_EQ(fs_.MakeDirectory("T:\\SUB"), kDosOk);
  ASSERT_EQ(Put("T:\\SUB\\C.CNB", "c"), kDosOk);
  fs_.SyncLater("T:\\A.CNB", 0);
  fs_.SyncLater("T:\\GONE.CNB", 1);
  fs_.SyncLater("T:\\SUB\\C.CNB", 2);
  fs_.SyncLater("T:\\B.CNB", 3);
  const std::vector<SyncFailure> failures = fs_.FinishSyncs();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].ticket, 1u);
  EXPECT_EQ(failures[0].error, kDosFileNotFound);
  EXPECT_TRUE(fs_.FinishSyncs().empty());
  EXPECT_EQ(fs_.SyncDirectories({"T:\\", "T:\\SUB", "T:\\NONE", "T:\\SUB"}),
            (std::vector<DosError>{kDosOk, kDosOk, kDosFileNotFound, kDosOk}));
}

// Staged files are written on the writer threads, more of them than may
// wait at once; what could not be made comes back at the join, in order,
// with its bytes, and the rest are whole, in the sync round and found by
// the names cached meanwhile.
TEST_F(PosixFilesTest, StagedFilesAreWrittenWholeAndTellWhatFailed) {
  ASSERT_EQ(fs_.MakeDirectory("T:\\BOARD"), kDosOk);
  ASSERT_EQ(Put("T:\\BOARD\\TAKEN.TMP", "someone else's"), kDosOk);
  const std::string big(20000, 'm');  // 300 of them are more than may wait
  uint64_t ticket = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "T:\\BOARD\\F" + std::to_string(i) + ".TMP";
    EXPECT_EQ(fs_.StageNewFile(StagedFile{name, std::to_string(i) + big, static_cast<uint8_t>(i == 7 ? kAttrReadOnly : 0),
                                          ticket++}),
              i <= 100 ? kDosOk : kDosPathNotFound)  // a file failed: the caller is told to join
        << i;
    if (i == 100) {
      EXPECT_EQ(fs_.StageNewFile(StagedFile{"T:\\board\\taken.tmp", "mine", 0, ticket++}), kDosOk);
      EXPECT_EQ(fs_.StageNewFile(StagedFile{"T:\\NONE\\X.TMP", "lost", 0, ticket++}), kDosPathNotFound);
    }
  }
  const std::vector<StageFailure> failures = fs_.JoinStaged();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].ticket, 101u);
  EXPECT_EQ(failures[0].error, kDosFileExists);
  EXPECT_FALSE(failures[0].created);
  EXPECT_EQ(failures[0].bytes, "mine");
  EXPECT_EQ(failures[1].ticket, 102u);
  EXPECT_EQ(failures[1].error, kDosPathNotFound);
  EXPECT_TRUE(fs_.JoinStaged().empty());
  for (int i = 0; i < 300; i += 37) {
    std::unique_ptr<ByteFile> f;
    ASSERT_EQ(fs_.Open("T:\\board\\f" + std::to_string(i) + ".tmp", OpenMode::kRead, &f), kDosOk) << i;
    std::string bytes(30000, '\0');
    size_t got = 0;
    ASSERT_EQ(f->Read(bytes.data(), bytes.size(), &got), kDosOk);
    EXPECT_EQ(bytes.substr(0, got), std::to_string(i) + big) << i;
  }
  uint8_t attributes = 0;
  ASSERT_EQ(fs_.GetAttributes("T:\\BOARD\\F7.TMP", &attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrReadOnly);
  ASSERT_EQ(fs_.GetAttributes("T:\\BOARD\\F8.TMP", &attributes), kDosOk);
  EXPECT_EQ(attributes, 0);
  EXPECT_TRUE(fs_.FinishSyncs().empty());
}

TEST_F(PosixFilesTest, AttributesMapToPermissionBits) {
  ASSERT_EQ(Put("T:\\M.CNB", "m"), kDosOk);
  static const struct {
    uint8_t set;
    uint8_t expected;
    mode_t ownerBits;  // of S_IRWXU
  } cases[] = {
      {kAttrArchive, kAttrArchive, S_IRUSR | S_IWUSR | S_IXUSR},
      {kAttrReadOnly | kAttrArchive, kAttrReadOnly | kAttrArchive, S_IRUSR | S_IXUSR},
      {kAttrReadOnly, kAttrReadOnly, S_IRUSR},
      {0, 0, S_IRUSR | S_IWUSR},
      {kAttrSystem | kAttrHidden, 0, S_IRUSR | S_IWUSR},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(fs_.SetAttributes("T:\\m.cnb", c.set), kDosOk) << int(c.set);
    uint8_t got = 0xFF;
    ASSERT_EQ(fs_.GetAttributes("T:\\M.CNB", &got), kDosOk);
    EXPECT_EQ(got, c.expected) << int(c.set);
    struct stat st;
    ASSERT_EQ(::stat(Host("M.CNB").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IRWXU, c.ownerBits) << int(c.set);
  }
  ASSERT_EQ(fs_.SetAttributes("T:\\M.CNB", kAttrReadOnly), kDosOk);
  EXPECT_EQ(Put("T:\\M.CNB", "w"), kDosAccessDenied);

  ASSERT_EQ(fs_.MakeDirectory("T:\\.hidden"), kDosOk);
  uint8_t got = 0;
  ASSERT_EQ(fs_.GetAttributes("T:\\.HIDDEN", &got), kDosOk);
  EXPECT_EQ(got & (kAttrDirectory | kAttrHidden), kAttrDirectory | kAttrHidden);
  EXPECT_EQ(fs_.GetAttributes("T:\\NONE", &got), kDosFileNotFound);
  EXPECT_EQ(fs_.GetAttributes("T:\\NODIR\\NONE", &got), kDosPathNotFound);
}

TEST_F(PosixFilesTest, BigDirectoryListsEveryEntryOnce) {
  // More entries than are looked at in one go, with the kinds of entry a
  // listing leaves out or marks between them.
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB"), kDosOk);
  std::vector<std::string> expected;
  for (int i = 0; i < 2600; ++i) {
    const std::string name = std::to_string(10000000 + i) + ".CNB";
    ASSERT_EQ(Put("T:\\NB\\" + name, std::string(static_cast<size_t>(i % 7), 'x')), kDosOk);
    if (i % 3 == 0) {
      ASSERT_EQ(fs_.SetAttributes("T:\\NB\\" + name, kAttrArchive), kDosOk);
    }
    expected.push_back(name + " " + std::to_string(i % 7) + (i % 3 == 0 ? " a" : " -"));
  }
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB\\SUB.CNB"), kDosOk);
  ASSERT_EQ(::symlink(Host("NB/gone").c_str(), Host("NB/DANGLING.CNB").c_str()), 0);
  ASSERT_EQ(::mkfifo(Host("NB/PIPE.CNB").c_str(), 0644), 0);
  ASSERT_EQ(Put("T:\\NB\\.HIDDEN.CNB", "h"), kDosOk);

  std::vector<FoundFile> found;
  ASSERT_EQ(fs_.FindFiles("T:\\NB\\*.CNB", 0, &found), kDosOk);
  std::vector<std::string> got;
  for (const FoundFile& f : found) {
    got.push_back(f.name + " " + std::to_string(f.size) + ((f.attributes & kAttrArchive) != 0 ? " a" : " -"));
  }
  EXPECT_EQ(got, expected);
  ASSERT_EQ(fs_.FindFiles("T:\\NB\\*.CNB", kAttrDirectory | kAttrHidden, &found), kDosOk);
  EXPECT_EQ(found.size(), expected.size() + 2);  // the hidden file and the directory too

  // Names only: the same entries in the same order, whichever are looked at.
  for (const uint8_t mask : {uint8_t{0}, uint8_t{kAttrDirectory | kAttrHidden}}) {
    ASSERT_EQ(fs_.FindFiles("T:\\NB\\*.CNB", mask, &found), kDosOk);
    std::vector<std::string> full;
    for (const FoundFile& f : found) full.push_back(f.name);
    ListingRequest names{"T:\\NB\\*.CNB", mask};
    names.namesOnly = true;
    ASSERT_EQ(fs_.Find(names, &found), kDosOk);
    std::vector<std::string> listed;
    for (const FoundFile& f : found) listed.push_back(f.name);
    EXPECT_EQ(listed, full) << int(mask);
  }
}

// A listing of names is read from the directory once; later ones, and the
// whole listings read ahead, come from its cached names while the directory
// is unchanged. Either way they give what a full listing gives: after
// changes of our own, after a change behind our back, with entries that are
// not regular files among the matches.
TEST_F(PosixFilesTest, ListingsOfNamesAgreeWithTheDirectory) {
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB"), kDosOk);
  for (const char* name : {"0000000A.CNB", "0000000b.cnb", "NOTE.TXT", ".vorlix-00000001.tmp"}) {
    ASSERT_EQ(Put(std::string("T:\\NB\\") + name, "x"), kDosOk);
  }
  ASSERT_EQ(::mkfifo(Host("NB/PIPE.TXT").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(Host("NB/NOTE.TXT").c_str(), Host("NB/LINK.CNB").c_str()), 0);
  auto compare = [this](const char* when) {
    static const struct {
      const char* pattern;
      uint8_t mask;
    } cases[] = {
        {"T:\\NB\\*.CNB", 0},       {"T:\\NB\\*.TXT", 0},  {"T:\\NB\\.vorlix-*.tmp", kAttrHidden},
        {"T:\\NB\\*.*", kAttrHidden | kAttrDirectory}, {"T:\\NB\\*.*", 0}, {"T:\\NB\\0*", 0},
    };
    for (const auto& c : cases) {
      std::vector<FoundFile> found;
      ASSERT_EQ(fs_.FindFiles(c.pattern, c.mask, &found), kDosOk);
      std::vector<std::string> full;
      for (const FoundFile& f : found) full.push_back(f.name);
      // Every field, as a whole listing read ahead gives it.
      std::vector<std::string> fields;
      for (const FoundFile& f : found) {
        fields.push_back(f.name + " " + std::to_string(f.attributes) + " " + std::to_string(f.size) + " " +
                         std::to_string(f.dosDateTime) + " " + std::to_string(f.listedBits));
      }
      for (int again = 0; again < 2; ++again) {
        ListingRequest names{c.pattern, c.mask};
        names.namesOnly = true;
        ASSERT_EQ(fs_.Find(names, &found), kDosOk);
        std::vector<std::string> listed;
        for (const FoundFile& f : found) listed.push_back(f.name);
        EXPECT_EQ(listed, full) << when << " " << c.pattern << " " << int(c.mask) << " " << again;
        ASSERT_TRUE(fs_.ListWhole(ListingRequest{c.pattern, c.mask}, 0, &found));
        std::vector<std::string> whole;
        for (const FoundFile& f : found) {
          whole.push_back(f.name + " " + std::to_string(f.attributes) + " " + std::to_string(f.size) + " " +
                          std::to_string(f.dosDateTime) + " " + std::to_string(f.listedBits));
        }
        EXPECT_EQ(whole, fields) << when << " " << c.pattern << " " << int(c.mask) << " " << again;
      }
    }
  };
  compare("first");
  ASSERT_EQ(fs_.Rename("T:\\NB\\.vorlix-00000001.tmp", "T:\\NB\\00000001.CNB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\.vorlix-00000002.tmp", "y"), kDosOk);
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB\\0SUB"), kDosOk);
  ASSERT_EQ(fs_.Remove("T:\\NB\\0000000b.cnb"), kDosOk);
  compare("after our changes");
  ::usleep(20000);  // a later clock tick: the directory's time shows the change
  ASSERT_EQ(::close(::open(Host("NB/0000000C.cnb").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  ASSERT_EQ(::unlink(Host("NB/00000001.CNB").c_str()), 0);
  compare("after changes behind our back");
  // A change to an entry leaves the directory's time alone: it shows all the same.
  ASSERT_EQ(::chmod(Host("NB/0000000A.CNB").c_str(), 0755), 0);
  ASSERT_EQ(::truncate(Host("NB/0000000C.cnb").c_str(), 7), 0);
  compare("after entries changed behind our back");
}

// A new name and a rename's source are looked up among the names cached at
// the last look at the directory; a change behind the process's back is
// still seen.
TEST_F(PosixFilesTest, NamesChangedBehindOurBackAreSeen) {
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\.T1", "1"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\.T2", "2"), kDosOk);
  ASSERT_EQ(fs_.Rename("T:\\NB\\.T1", "T:\\NB\\A.CNB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\b.cnb", "other"), kDosOk);
  ::usleep(20000);  // a later clock tick: the directory's time shows the changes
  ASSERT_EQ(::unlink(Host("NB/.T2").c_str()), 0);
  ASSERT_EQ(::rename(Host("NB/b.cnb").c_str(), Host("NB/x.cnb").c_str()), 0);
  EXPECT_EQ(fs_.Rename("T:\\NB\\.T2", "T:\\NB\\B.CNB"), kDosFileNotFound);
  std::unique_ptr<ByteFile> file;
  EXPECT_EQ(fs_.Open("T:\\NB\\X.CNB", OpenMode::kCreateNew, &file), kDosFileExists);
  EXPECT_EQ(fs_.Open("T:\\NB\\b.CNB", OpenMode::kCreateNew, &file), kDosOk);
  ASSERT_EQ(file->Close(), kDosOk);
  EXPECT_EQ(fs_.Rename("T:\\NB\\A.CNB", "T:\\NB\\x.CNB"), kDosFileExists);
  EXPECT_EQ(fs_.Rename("T:\\NB\\a.cnb", "T:\\NB\\C.CNB"), kDosOk);

  // The names a listing of names read are the cached ones; a name given
  // after it is seen all the same.
  ListingRequest names{"T:\\NB\\*.CNB", 0};
  names.namesOnly = true;
  std::vector<FoundFile> found;
  ASSERT_EQ(fs_.Find(names, &found), kDosOk);
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(fs_.Open("T:\\NB\\c.cnb", OpenMode::kCreateNew, &file), kDosFileExists);
  ::usleep(20000);
  ASSERT_EQ(::close(::open(Host("NB/late.cnb").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  EXPECT_EQ(fs_.Open("T:\\NB\\LATE.CNB", OpenMode::kCreateNew, &file), kDosFileExists);
}

// The parents of a board are resolved once a run, the board itself each
// time: a board that is a link, or becomes one, or lies below a link, gives
// the directory it stands for.
TEST_F(PosixFilesTest, CanonicalPathResolvesLinksOfABoardAndOfItsParents) {
  ASSERT_EQ(::mkdir(Host("REAL").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Host("REAL/A").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Host("REAL/B").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(Host("REAL").c_str(), Host("TREE").c_str()), 0);
  ASSERT_EQ(::symlink(Host("REAL/A").c_str(), Host("BOARD").c_str()), 0);
  char* resolved = ::realpath(dir_.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string real = std::string(resolved) + "/REAL/";
  ::free(resolved);

  EXPECT_EQ(fs_.CanonicalPath("T:\\TREE\\A"), real + "A");
  EXPECT_EQ(fs_.CanonicalPath("T:\\BOARD"), real + "A");
  EXPECT_EQ(fs_.CanonicalPath("T:\\REAL\\B"), real + "B");

  // The link turned elsewhere, and a directory turned into a link, during the run.
  ASSERT_EQ(::rename(Host("REAL/B").c_str(), Host("REAL/C").c_str()), 0);
  ASSERT_EQ(::symlink(Host("REAL/A").c_str(), Host("REAL/B").c_str()), 0);
  ASSERT_EQ(::unlink(Host("BOARD").c_str()), 0);
  ASSERT_EQ(::symlink(Host("REAL/C").c_str(), Host("BOARD").c_str()), 0);
  posix::ResetDirectoryCache();
  EXPECT_EQ(fs_.CanonicalPath("T:\\BOARD"), real + "C");
  EXPECT_EQ(fs_.CanonicalPath("T:\\REAL\\B"), real + "A");
  EXPECT_EQ(fs_.CanonicalPath("T:\\TREE\\C"), real + "C");
}

TEST_F(PosixFilesTest, FindDirectoriesListsWhatFindFilesWouldOfThem) {
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB"), kDosOk);
  for (const char* dir : {"T:\\NB\\Sub", "T:\\NB\\A.CNB", "T:\\NB\\.hide", "T:\\NB\\Sub\\Deep"}) {
    ASSERT_EQ(fs_.MakeDirectory(dir), kDosOk) << dir;
  }
  ASSERT_EQ(Put("T:\\NB\\00000001.CNB", "m"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\nb.id", "SHORTNAME: X"), kDosOk);
  ASSERT_EQ(::symlink(Host("NB/Sub").c_str(), Host("NB/Link").c_str()), 0);
  ASSERT_EQ(::symlink(Host("NB/nb.id").c_str(), Host("NB/FileLink").c_str()), 0);
  ASSERT_EQ(::symlink(Host("NB/gone").c_str(), Host("NB/Dangling").c_str()), 0);

  static const struct {
    const char* pattern;
    uint8_t mask;
  } cases[] = {{"T:\\NB\\*.*", 0}, {"T:\\nb\\*.*", kAttrHidden}, {"T:\\NB\\*.CNB", 0}, {"T:\\NB\\S*", 0}};
  for (const auto& c : cases) {
    std::vector<FoundFile> all, dirs;
    ASSERT_EQ(fs_.FindFiles(c.pattern, c.mask | kAttrDirectory, &all), kDosOk) << c.pattern;
    ASSERT_EQ(fs_.FindDirectories(c.pattern, c.mask, &dirs), kDosOk) << c.pattern;
    std::vector<std::string> expected, got;
    for (const FoundFile& f : all) {
      if ((f.attributes & kAttrDirectory) != 0) expected.push_back(f.name + "/" + std::to_string(f.dosDateTime));
    }
    for (const FoundFile& f : dirs) got.push_back(f.name + "/" + std::to_string(f.dosDateTime));
    EXPECT_EQ(got, expected) << c.pattern;
  }
  std::vector<FoundFile> found;
  ASSERT_EQ(fs_.FindDirectories("T:\\NB\\*.*", kAttrHidden, &found), kDosOk);
  std::vector<std::string> names;
  for (const FoundFile& f : found) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hide", "A.CNB", "Link", "Sub"}));
  EXPECT_EQ(fs_.FindDirectories("T:\\NONE\\*.*", 0, &found), kDosPathNotFound);
}

TEST_F(PosixFilesTest, ListedAttributesChangeOnlyTheirBits) {
  ASSERT_EQ(fs_.MakeDirectory("T:\\NB"), kDosOk);
  for (const char* name : {"A.CNB", "B.CNB", "C.CNB"}) ASSERT_EQ(Put(std::string("T:\\NB\\") + name, name), kDosOk);
  ASSERT_EQ(::chmod(Host("NB/A.CNB").c_str(), 0740), 0);
  ASSERT_EQ(::chmod(Host("NB/B.CNB").c_str(), 0604), 0);
  std::vector<FoundFile> found;
  ASSERT_EQ(fs_.FindFiles("T:\\NB\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 3u);
  ASSERT_EQ(::unlink(Host("NB/C.CNB").c_str()), 0);

  const std::vector<DosError> results = fs_.SetAttributesOfAll({{"T:\\NB\\A.CNB", 0, found[0].listedBits},
                                                             {"t:\\nb\\b.cnb", kAttrReadOnly | kAttrArchive, found[1].listedBits},
                                                             {"T:\\NB\\C.CNB", kAttrArchive, found[2].listedBits}});
  EXPECT_EQ(results, (std::vector<DosError>{kDosOk, kDosOk, kDosFileNotFound}));
  struct stat st;
  ASSERT_EQ(::stat(Host("NB/A.CNB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat(Host("NB/B.CNB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0504u);
  uint8_t attributes = 0;
  ASSERT_EQ(fs_.GetAttributes("T:\\NB\\B.CNB", &attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrArchive);
  // The marked files join the sync round in any spelling; one that is gone is told.
  fs_.SyncLater("T:\\NB\\A.CNB", 0);
  fs_.SyncLater("T:\\NB\\B.CNB", 1);
  fs_.SyncLater("T:\\NB\\C.CNB", 2);
  const std::vector<SyncFailure> failures = fs_.FinishSyncs();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].ticket, 2u);
  EXPECT_EQ(failures[0].error, kDosFileNotFound);
}

TEST_F(PosixFilesTest, WhatCannotBeReadWholeIsLeftToTheOrdinaryOpen) {
  ASSERT_EQ(::mkdir(Host("DIR").c_str(), 0777), 0);
  ASSERT_EQ(::mkfifo(Host("FIFO").c_str(), 0666), 0);
  ASSERT_EQ(Put("T:\\BIG", std::string(2000, 'b')), kDosOk);
  ASSERT_EQ(Put("T:\\FITS", std::string(1000, 'f')), kDosOk);
  static const struct {
    const char* what;
    const char* path;
    bool read;
  } cases[] = {
      {"missing", "T:\\MISSING", false},
      {"directory", "T:\\DIR", false},
      {"fifo without a writer", "T:\\FIFO", false},
      {"larger than the window", "T:\\BIG", false},
      {"as large as the window", "T:\\FITS", true},
      {"another spelling", "T:\\fits", false},
      // Its size says 0, yet it reads as more.
      {"size no guide", "/proc/self/status", false},
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(fs_.ReadWhole(c.path, 1000, &bytes), c.read) << c.what;
    if (c.read) {
      EXPECT_EQ(bytes, std::string(1000, 'f'));
    }
  }
}

// Reading a message ahead to send it leaves its access time as it was, even
// one older than its modification, which any other read brings up to date.
TEST_F(PosixFilesTest, ReadingWholeLeavesTheAccessTime) {
  ASSERT_EQ(Put("T:\\MSG.CNB", "message"), kDosOk);
  struct stat before {};
  ASSERT_EQ(::stat(Host("MSG.CNB").c_str(), &before), 0);
  const struct timespec times[2] = {{before.st_mtim.tv_sec - 86400 * 3, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Host("MSG.CNB").c_str(), times, 0), 0);
  std::string bytes;
  ASSERT_TRUE(fs_.ReadWhole("T:\\MSG.CNB", 1000, &bytes));
  EXPECT_EQ(bytes, "message");
  struct stat after {};
  ASSERT_EQ(::stat(Host("MSG.CNB").c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, times[0].tv_sec);
}

TEST_F(PosixFilesTest, ListedWholeOnlyWhenSmallAndSpeltAsGiven) {
  ASSERT_EQ(::mkdir(Host("A").c_str(), 0755), 0);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Put("T:\\A\\" + std::to_string(i) + ".CNB", "m"), kDosOk);
  std::vector<FoundFile> found, expected;
  ASSERT_EQ(fs_.FindFiles("T:\\A\\*.CNB", 0, &expected), kDosOk);
  EXPECT_TRUE(fs_.ListWhole({"T:\\A\\*.CNB", 0, false}, 40, &found));
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_FALSE(fs_.ListWhole({"T:\\A\\*.CNB", 0, false}, 39, &found)) << "more names than allowed";
  EXPECT_FALSE(fs_.ListWhole({"T:\\a\\*.CNB", 0, false}, 40, &found)) << "another spelling";
  EXPECT_FALSE(fs_.ListWhole({"T:\\NONE\\*.CNB", 0, false}, 40, &found));
}

}  // namespace
}  // namespace vorlix
