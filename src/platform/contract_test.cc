// One contract for every file system: the host's backend (POSIX or Win32),
// the in-memory double, and the reading-ahead wrapper over each, so that
// neither the double nor the wrapper can drift from what the gateway meets on
// a real host.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/contract_fixture.h"
#include "platform/host_tables.h"
#include "platform/memory_file_system_fake.h"
#include "platform/platform.h"
#include "platform/read_ahead.h"

namespace vorlix {
namespace {

enum class Kind { kMemory, kHost, kAheadOfMemory, kAheadOfHost };

// A file system with drive T: on an empty directory.
class Backend {
 public:
  explicit Backend(Kind kind) : onHost_(kind == Kind::kHost || kind == Kind::kAheadOfHost) {
    if (onHost_) {
      contract::MakeHostScratch(&scratch_);
    } else {
      scratch_.dir = "/t/";
      scratch_.canonical = "/t";
    }
    host::PathContext context{[this](const std::string& name, std::string* value) {
                                if (name != "DOS_DRIVE_T") return false;
                                *value = scratch_.dir;
                                return true;
                              },
                              scratch_.dir};
    if (onHost_) {
      inner_ = contract::MakeHostFileSystem(context, &scratch_);
    } else {
      auto memory = std::make_unique<testing::MemoryFileSystem>(context);
      memory->MakeDirectories(scratch_.dir);
      inner_ = std::move(memory);
    }
    if (kind == Kind::kAheadOfMemory || kind == Kind::kAheadOfHost) {
      ahead_ = std::make_unique<host::ReadAheadFileSystem>(inner_.get());
    }
  }
  ~Backend() {
    ahead_.reset();
    inner_.reset();
    if (onHost_) contract::RemoveHostScratch(scratch_);
  }
  FileSystem& files() { return ahead_ != nullptr ? *ahead_ : *inner_; }
  const contract::HostScratch& scratch() const { return scratch_; }

 private:
  bool onHost_;
  contract::HostScratch scratch_;
  std::unique_ptr<FileSystem> inner_;
  std::unique_ptr<host::ReadAheadFileSystem> ahead_;
};

class ContractTest : public ::testing::TestWithParam<Kind> {
 protected:
  ContractTest() : backend_(GetParam()) {}
  FileSystem& fs() { return backend_.files(); }

  DosError Put(const std::string& path, const std::string& bytes, OpenMode mode = OpenMode::kCreate) {
    std::unique_ptr<ByteFile> f;
    DosError rc = fs().Open(path, mode, &f);
    if (rc != kDosOk) return rc;
    rc = f->Write(bytes.data(), bytes.size());
    const DosError closed = f->Close();
    return rc != kDosOk ? rc : closed;
  }
  std::string Get(const std::string& path, int* rc = nullptr) {
    std::unique_ptr<ByteFile> f;
    const DosError code = fs().Open(path, OpenMode::kRead, &f);
    if (rc != nullptr) *rc = code;
    if (code != kDosOk) return "<" + std::to_string(code) + ">";
    std::string bytes(1000, '\0');
    size_t got = 0;
    EXPECT_EQ(f->Read(bytes.data(), bytes.size(), &got), kDosOk);
    bytes.resize(got);
    return bytes;
  }
  std::vector<std::string> Names(const std::string& pattern, uint8_t mask = 0) {
    std::vector<FoundFile> found;
    EXPECT_EQ(fs().FindFiles(pattern, mask, &found), kDosOk) << pattern;
    std::vector<std::string> names;
    for (const FoundFile& f : found) names.push_back(f.name);
    return names;
  }

  // The attributes a file with `attributes` shows on this host: with the
  // archive attribute where it cannot be cleared (said once a test).
  uint8_t Shown(uint8_t attributes) {
    if (backend_.scratch().archiveClears) return attributes;
    if (!archiveNoted_) {
      std::cout << "[  NOTE    ] wine sets the archive attribute of every file and cannot clear it: "
                   "a clear archive attribute is not checked here\n";
      archiveNoted_ = true;
    }
    return attributes | kAttrArchive;
  }

  Backend backend_;
  bool archiveNoted_ = false;
};

TEST_P(ContractTest, OpenErrorsTellFileFromPath) {
  ASSERT_EQ(fs().MakeDirectory("T:\\IN"), kDosOk);
  static const struct {
    const char* path;
    OpenMode mode;
    int expected;
  } cases[] = {
      {"T:\\IN\\MISSING.PKT", OpenMode::kRead, kDosFileNotFound},
      {"T:\\NODIR\\X.PKT", OpenMode::kRead, kDosPathNotFound},
      {"T:\\NODIR\\X.PKT", OpenMode::kCreate, kDosPathNotFound},
      {"Q:\\X.PKT", OpenMode::kRead, kDosPathNotFound},
      {"Q:\\X.PKT", OpenMode::kCreate, kDosPathNotFound},
      {"T:\\IN\\MISSING.LOG", OpenMode::kAppend, kDosFileNotFound},
      {"T:\\IN", OpenMode::kRead, kDosAccessDenied},
      {"", OpenMode::kRead, kDosPathNotFound},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ByteFile> f;
    EXPECT_EQ(fs().Open(c.path, c.mode, &f), c.expected) << c.path;
    EXPECT_EQ(f, nullptr) << c.path;
  }
}

TEST_P(ContractTest, NamesAreFoundWhateverTheirCase) {
  ASSERT_EQ(fs().MakeDirectory("T:\\PMail"), kDosOk);
  ASSERT_EQ(fs().MakeDirectory("T:\\PMail\\nb"), kDosOk);
  ASSERT_EQ(Put("T:\\PMail\\nb\\Nb.Id", "board"), kDosOk);
  for (const char* path : {"T:\\PMAIL\\NB\\NB.ID", "t:/pmail/nb/nb.id", "T:PMAIL\\Nb\\nB.iD"}) {
    EXPECT_EQ(Get(path), "board") << path;
  }
  // A created name keeps the spelling given, unless another spelling exists.
  ASSERT_EQ(Put("T:\\PMAIL\\NB\\NEW.CNB", "new"), kDosOk);
  ASSERT_EQ(Put("T:\\PMAIL\\NB\\nb.id", "replaced"), kDosOk);
  std::vector<FoundFile> found;
  ASSERT_EQ(fs().FindFiles("T:\\pmail\\NB\\*.*", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Nb.Id");
  EXPECT_EQ(found[1].name, "NEW.CNB");
  EXPECT_EQ(Get("T:\\PMail\\nb\\Nb.Id"), "replaced");
}

TEST_P(ContractTest, CreateNewNeverReplaces) {
  ASSERT_EQ(Put("T:\\00000001.CNB", "first", OpenMode::kCreateNew), kDosOk);
  EXPECT_EQ(Put("T:\\00000001.CNB", "second", OpenMode::kCreateNew), kDosFileExists);
  EXPECT_EQ(Put("T:\\00000001.cnb", "second", OpenMode::kCreateNew), kDosFileExists);
  EXPECT_EQ(Get("T:\\00000001.CNB"), "first");
}

TEST_P(ContractTest, AppendWritesAtTheEnd) {
  ASSERT_EQ(Put("T:\\VORLIX.LOG", "one\r\n"), kDosOk);
  ASSERT_EQ(Put("T:\\vorlix.log", "two\r\n", OpenMode::kAppend), kDosOk);
  EXPECT_EQ(Get("T:\\VORLIX.LOG"), "one\r\ntwo\r\n");
}

TEST_P(ContractTest, ReadWriteSeekAndSize) {
  ASSERT_EQ(Put("T:\\P.PKT", "0123456789"), kDosOk);
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(fs().Open("T:\\P.PKT", OpenMode::kReadWrite, &f), kDosOk);
  uint64_t size = 0, at = 0;
  ASSERT_EQ(f->Size(&size), kDosOk);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(f->Seek(4), kDosOk);
  ASSERT_EQ(f->Write("xy", 2), kDosOk);
  ASSERT_EQ(f->Position(&at), kDosOk);
  EXPECT_EQ(at, 6u);
  char buffer[8];
  size_t got = 0;
  ASSERT_EQ(f->Read(buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "6789");
  EXPECT_EQ(f->Sync(), kDosOk);
  EXPECT_EQ(f->Close(), kDosOk);
  EXPECT_EQ(f->Write("z", 1), kDosInvalidHandle);
  EXPECT_EQ(Get("T:\\P.PKT"), "0123xy6789");
}

TEST_P(ContractTest, RenameNeverReplaces) {
  ASSERT_EQ(Put("T:\\A.TMP", "a"), kDosOk);
  ASSERT_EQ(Put("T:\\B.CNB", "b"), kDosOk);
  EXPECT_EQ(fs().Rename("T:\\A.TMP", "T:\\B.CNB"), kDosFileExists);
  EXPECT_EQ(fs().Rename("T:\\A.TMP", "T:\\b.cnb"), kDosFileExists);
  EXPECT_EQ(fs().Rename("T:\\MISSING", "T:\\C.CNB"), kDosFileNotFound);
  EXPECT_EQ(fs().Rename("T:\\A.TMP", "T:\\NODIR\\C.CNB"), kDosPathNotFound);
  EXPECT_EQ(Get("T:\\B.CNB"), "b");

  ASSERT_EQ(fs().Rename("t:\\a.tmp", "T:\\C.CNB"), kDosOk);
  EXPECT_EQ(Get("T:\\A.TMP"), "<2>");
  EXPECT_EQ(Get("T:\\c.cnb"), "a");
}

TEST_P(ContractTest, RemoveReportsWhatIsMissing) {
  ASSERT_EQ(Put("T:\\X.PKT", "x"), kDosOk);
  EXPECT_EQ(fs().Remove("T:\\x.pkt"), kDosOk);
  EXPECT_EQ(fs().Remove("T:\\X.PKT"), kDosFileNotFound);
  EXPECT_EQ(fs().Remove("T:\\NODIR\\X.PKT"), kDosPathNotFound);
  ASSERT_EQ(Put("T:\\RO.PKT", "x"), kDosOk);
  ASSERT_EQ(fs().SetAttributes("T:\\RO.PKT", kAttrReadOnly), kDosOk);
  EXPECT_EQ(fs().Remove("T:\\RO.PKT"), kDosAccessDenied);
  // The file vanished from the cache as well: a new one of that name can be made.
  ASSERT_EQ(Put("T:\\x.PKT", "y", OpenMode::kCreateNew), kDosOk);
}

TEST_P(ContractTest, FilesReadAheadOpenAsTheyAre) {
  ASSERT_EQ(fs().MakeDirectory("T:\\NB"), kDosOk);
  ASSERT_EQ(fs().MakeDirectory("T:\\NB\\SUB.CNB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\Other.Cnb", "other"), kDosOk);
  std::vector<std::string> listed;
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    listed.push_back("T:\\NB\\" + std::to_string(10000000 + i) + ".CNB");
    expected.push_back("message " + std::to_string(i));
    ASSERT_EQ(Put(listed.back(), expected.back()), kDosOk);
  }
  static const struct {
    const char* path;
    const char* bytes;
  } odd[] = {{"T:\\NB\\MISSING.CNB", "<2>"}, {"T:\\NB\\SUB.CNB", "<5>"}, {"T:\\NB\\OTHER.CNB", "other"}};
  for (const auto& o : odd) {
    listed.insert(listed.begin() + 5, o.path);
    expected.insert(expected.begin() + 5, o.bytes);
  }
  fs().ReadAhead(listed);
  // Changed by this process after the listing.
  ASSERT_EQ(Put(listed[30], "rewritten"), kDosOk);
  expected[30] = "rewritten";
  ASSERT_EQ(fs().Remove(listed[31]), kDosOk);
  expected[31] = "<2>";
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(Get(listed[i]), expected[i]) << listed[i];
    if (i == 20) {
      EXPECT_EQ(Get("T:\\nb\\other.cnb"), "other") << "not listed";
      EXPECT_EQ(Get(listed[i]), expected[i]) << "opened again";
    }
  }
  fs().ReadAhead({});
}

TEST_P(ContractTest, AttributesSetAndGot) {
  ASSERT_EQ(Put("T:\\M.CNB", "m"), kDosOk);
  static const struct {
    uint8_t set;
    uint8_t expected;
  } cases[] = {
      {kAttrArchive, kAttrArchive},   {kAttrReadOnly | kAttrArchive, kAttrReadOnly | kAttrArchive},
      {kAttrReadOnly, kAttrReadOnly}, {0, 0},
      {kAttrSystem | kAttrHidden, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(fs().SetAttributes("T:\\m.cnb", c.set), kDosOk) << int(c.set);
    uint8_t got = 0xFF;
    ASSERT_EQ(fs().GetAttributes("T:\\M.CNB", &got), kDosOk);
    EXPECT_EQ(got, Shown(c.expected)) << int(c.set);
  }
  ASSERT_EQ(fs().SetAttributes("T:\\M.CNB", kAttrReadOnly), kDosOk);
  EXPECT_EQ(Put("T:\\M.CNB", "w"), kDosAccessDenied);
  EXPECT_EQ(Put("T:\\M.CNB", "w", OpenMode::kAppend), kDosAccessDenied);
  EXPECT_EQ(Get("T:\\M.CNB"), "m") << "read-only files still read";

  ASSERT_EQ(fs().MakeDirectory("T:\\.hidden"), kDosOk);
  uint8_t got = 0;
  ASSERT_EQ(fs().GetAttributes("T:\\.HIDDEN", &got), kDosOk);
  EXPECT_EQ(got & (kAttrDirectory | kAttrHidden), kAttrDirectory | kAttrHidden);
  EXPECT_EQ(fs().GetAttributes("T:\\NONE", &got), kDosFileNotFound);
  EXPECT_EQ(fs().GetAttributes("T:\\NODIR\\NONE", &got), kDosPathNotFound);
}

TEST_P(ContractTest, SearchMatchesCaseInsensitivelyInNameOrder) {
  for (const char* name : {"b0000002.PKT", "A0000001.pkt", "c.txt", "README", ".hidden.pkt"}) {
    ASSERT_EQ(Put(std::string("T:\\IN\\") + name, name), kDosPathNotFound);
  }
  ASSERT_EQ(fs().MakeDirectory("T:\\IN"), kDosOk);
  for (const char* name : {"b0000002.PKT", "A0000001.pkt", "c.txt", "README", ".hidden.pkt"}) {
    ASSERT_EQ(Put(std::string("T:\\IN\\") + name, name), kDosOk);
  }
  ASSERT_EQ(fs().MakeDirectory("T:\\IN\\SUB.PKT"), kDosOk);
  ASSERT_EQ(fs().SetAttributes("T:\\IN\\C.TXT", kAttrReadOnly | kAttrArchive), kDosOk);

  using List = std::vector<std::string>;
  EXPECT_EQ(Names("T:\\IN\\*.pkt"), (List{"A0000001.pkt", "b0000002.PKT"}));
  EXPECT_EQ(Names("T:\\in\\?0000001.PKT"), (List{"A0000001.pkt"}));
  EXPECT_EQ(Names("T:\\IN\\*.*"), (List{"A0000001.pkt", "b0000002.PKT", "c.txt", "README"}));
  EXPECT_EQ(Names("T:\\IN\\*.PKT", kAttrDirectory), (List{"A0000001.pkt", "b0000002.PKT", "SUB.PKT"}));
  EXPECT_EQ(Names("T:\\IN\\*.PKT", kAttrHidden), (List{".hidden.pkt", "A0000001.pkt", "b0000002.PKT"}));
  EXPECT_TRUE(Names("T:\\IN\\*.MSG").empty());

  std::vector<FoundFile> found;
  ASSERT_EQ(fs().FindFiles("T:\\IN\\c.*", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attributes, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_GE(found[0].dosDateTime, PackDosDateTime(DateTime{1994, 1, 1, 0, 0, 0})) << "the time of the file";
  EXPECT_EQ(fs().FindFiles("T:\\NONE\\*.PKT", 0, &found), kDosPathNotFound);
  EXPECT_EQ(fs().FindFiles("Q:\\*.PKT", 0, &found), kDosPathNotFound);
}

TEST_P(ContractTest, BigDirectoryListsEveryEntryOnce) {
  // More entries than are looked at in one go, with the kinds of entry a
  // listing leaves out or marks between them.
  ASSERT_EQ(fs().MakeDirectory("T:\\NB"), kDosOk);
  std::vector<std::string> expected;
  // Where names are found slowly (wine), fewer: still more than one fetch.
  const int entries = backend_.scratch().slowNames ? 1200 : 2600;
  for (int i = 0; i < entries; ++i) {
    const std::string name = std::to_string(10000000 + i) + ".CNB";
    ASSERT_EQ(Put("T:\\NB\\" + name, std::string(static_cast<size_t>(i % 7), 'x')), kDosOk);
    if (i % 3 == 0) {
      ASSERT_EQ(fs().SetAttributes("T:\\NB\\" + name, kAttrArchive), kDosOk);
    }
    const bool archive = i % 3 == 0 || backend_.scratch().newFilesArchived;
    expected.push_back(name + " " + std::to_string(i % 7) + (archive ? " a" : " -"));
  }
  ASSERT_EQ(fs().MakeDirectory("T:\\NB\\SUB.CNB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\.HIDDEN.CNB", "h"), kDosOk);

  std::vector<FoundFile> found;
  ASSERT_EQ(fs().FindFiles("T:\\NB\\*.CNB", 0, &found), kDosOk);
  std::vector<std::string> got;
  for (const FoundFile& f : found) {
    got.push_back(f.name + " " + std::to_string(f.size) + ((f.attributes & kAttrArchive) != 0 ? " a" : " -"));
  }
  EXPECT_EQ(got, expected);
  ASSERT_EQ(fs().FindFiles("T:\\NB\\*.CNB", kAttrDirectory | kAttrHidden, &found), kDosOk);
  EXPECT_EQ(found.size(), expected.size() + 2);  // the hidden file and the directory too
}

TEST_P(ContractTest, SearchesListedAheadFindWhatIsThereWhenMade) {
  for (const char* dir : {"T:\\NB", "T:\\NB\\A", "T:\\NB\\A\\SUB", "T:\\NB\\B", "T:\\NB\\C"}) {
    ASSERT_EQ(fs().MakeDirectory(dir), kDosOk) << dir;
  }
  for (const char* file : {"T:\\NB\\A\\1.CNB", "T:\\NB\\A\\2.CNB", "T:\\NB\\B\\1.CNB", "T:\\NB\\B\\2.CNB"}) {
    ASSERT_EQ(Put(file, "m"), kDosOk) << file;
  }
  fs().ListAhead({{"T:\\NB\\A\\*.CNB", 0, false},
                  {"T:\\NB\\A\\*.*", 0, true},
                  {"T:\\NB\\MISSING\\*.CNB", 0, false},
                  {"T:\\nb\\b\\*.cnb", 0, false},
                  {"T:\\NB\\B\\*.CNB", 0, false},
                  {"T:\\NB\\C\\*.CNB", 0, false}});
  std::vector<FoundFile> found;
  EXPECT_EQ(Names("T:\\NB\\A\\*.CNB"), (std::vector<std::string>{"1.CNB", "2.CNB"}));
  ASSERT_EQ(fs().FindDirectories("T:\\NB\\A\\*.*", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "SUB");
  EXPECT_EQ(fs().FindFiles("T:\\NB\\MISSING\\*.CNB", 0, &found), kDosPathNotFound);
  EXPECT_EQ(Names("T:\\nb\\b\\*.cnb"), (std::vector<std::string>{"1.CNB", "2.CNB"})) << "another spelling";
  // Changed by this process after the searches were listed.
  ASSERT_EQ(fs().SetAttributes("T:\\NB\\B\\1.CNB", kAttrArchive), kDosOk);
  ASSERT_EQ(fs().Remove("T:\\NB\\B\\2.CNB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\C\\3.CNB", "new"), kDosOk);
  ASSERT_EQ(fs().FindFiles("T:\\NB\\B\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attributes, kAttrArchive);
  EXPECT_EQ(Names("T:\\NB\\C\\*.CNB"), std::vector<std::string>{"3.CNB"});
  fs().ListAhead({});
}

TEST_P(ContractTest, FindDirectoriesListsWhatFindFilesWouldOfThem) {
  ASSERT_EQ(fs().MakeDirectory("T:\\NB"), kDosOk);
  for (const char* dir : {"T:\\NB\\Sub", "T:\\NB\\A.CNB", "T:\\NB\\.hide", "T:\\NB\\Sub\\Deep"}) {
    ASSERT_EQ(fs().MakeDirectory(dir), kDosOk) << dir;
  }
  ASSERT_EQ(Put("T:\\NB\\00000001.CNB", "m"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\nb.id", "SHORTNAME: X"), kDosOk);

  static const struct {
    const char* pattern;
    uint8_t mask;
  } cases[] = {{"T:\\NB\\*.*", 0}, {"T:\\nb\\*.*", kAttrHidden}, {"T:\\NB\\*.CNB", 0}, {"T:\\NB\\S*", 0}};
  for (const auto& c : cases) {
    std::vector<FoundFile> all, dirs;
    ASSERT_EQ(fs().FindFiles(c.pattern, c.mask | kAttrDirectory, &all), kDosOk) << c.pattern;
    ASSERT_EQ(fs().FindDirectories(c.pattern, c.mask, &dirs), kDosOk) << c.pattern;
    std::vector<std::string> expected, got;
    for (const FoundFile& f : all) {
      if ((f.attributes & kAttrDirectory) != 0) expected.push_back(f.name + "/" + std::to_string(f.dosDateTime));
    }
    for (const FoundFile& f : dirs) got.push_back(f.name + "/" + std::to_string(f.dosDateTime));
    EXPECT_EQ(got, expected) << c.pattern;
  }
  std::vector<FoundFile> found;
  ASSERT_EQ(fs().FindDirectories("T:\\NB\\*.*", kAttrHidden, &found), kDosOk);
  std::vector<std::string> names;
  for (const FoundFile& f : found) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hide", "A.CNB", "Sub"}));
  EXPECT_EQ(fs().FindDirectories("T:\\NONE\\*.*", 0, &found), kDosPathNotFound);
}

TEST_P(ContractTest, ManyAttributesChangedTogether) {
  ASSERT_EQ(fs().MakeDirectory("T:\\NB"), kDosOk);
  // Enough files for the changes to be shared out.
  for (int i = 0; i < 300; ++i) {
    const std::string path = "T:\\NB\\" + std::to_string(10000000 + i) + ".CNB";
    ASSERT_EQ(Put(path, "m"), kDosOk);
    ASSERT_EQ(fs().SetAttributes(path, kAttrArchive), kDosOk);  // new, as the scan finds them
  }
  std::vector<FoundFile> found;
  ASSERT_EQ(fs().FindFiles("T:\\NB\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 300u);
  std::vector<AttributeChange> files;
  for (const FoundFile& f : found) files.push_back({"T:\\NB\\" + f.name, 0, f.listedBits});
  files[7].path = "t:\\nb\\10000007.cnb";  // another spelling: the full way
  files[8].listedBits = 0;                 // not listed: the full way
  files[9].attributes = kAttrArchive;      // nothing to change
  ASSERT_EQ(fs().Remove("T:\\NB\\10000010.CNB"), kDosOk);
  files.push_back({"T:\\NONE\\X.CNB", 0, 0744});

  const std::vector<DosError> results = fs().SetAttributesOfAll(files);
  ASSERT_EQ(results.size(), files.size());
  for (size_t i = 0; i < 300; ++i) {
    if (i == 10) continue;
    EXPECT_EQ(results[i], kDosOk) << i;
    uint8_t attributes = 0;
    ASSERT_EQ(fs().GetAttributes("T:\\NB\\" + std::to_string(10000000 + i) + ".CNB", &attributes), kDosOk);
    EXPECT_EQ(attributes, Shown(i == 9 ? kAttrArchive : 0)) << i;
  }
  EXPECT_EQ(results[10], kDosFileNotFound);
  EXPECT_EQ(results[300], kDosPathNotFound);
  EXPECT_TRUE(fs().SetAttributesOfAll({}).empty());
}

TEST_P(ContractTest, DirectoriesAndCanonicalPath) {
  EXPECT_EQ(fs().MakeDirectory("T:\\OUT"), kDosOk);
  EXPECT_EQ(fs().MakeDirectory("T:\\out"), kDosFileExists);
  EXPECT_EQ(fs().MakeDirectory("T:\\A\\B"), kDosPathNotFound);
  EXPECT_EQ(fs().SyncDirectory("T:\\OUT"), kDosOk);
  EXPECT_EQ(fs().SyncDirectory("T:\\NONE"), kDosFileNotFound);

  const std::string canonical = backend_.scratch().canonical;
  const std::string& sep = backend_.scratch().separator;
  EXPECT_EQ(fs().CanonicalPath("T:\\out"), canonical + sep + "OUT");
  EXPECT_EQ(fs().CanonicalPath("T:\\OUT\\NEW\\X.CNB"), canonical + sep + "OUT" + sep + "NEW" + sep + "X.CNB");
  EXPECT_EQ(fs().CanonicalPath("Q:\\OUT"), "");

  ShellRequest request{};
  ShellReply reply{};
  const std::string path = "t:\\OUT";
  std::copy(path.begin(), path.end(), request.begin());
  EXPECT_EQ(host::CanonicalShellCall(fs(), request, reply), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data())), canonical + sep + "OUT");
}

INSTANTIATE_TEST_SUITE_P(Backends, ContractTest,
                         ::testing::Values(Kind::kMemory, Kind::kHost, Kind::kAheadOfMemory, Kind::kAheadOfHost),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           switch (info.param) {
                             case Kind::kMemory:
                               return std::string("Memory");
                             case Kind::kHost:
                               return std::string(contract::HostBackendName());
                             case Kind::kAheadOfMemory:
                               return std::string("AheadOfMemory");
                             case Kind::kAheadOfHost:
                               return std::string("AheadOf") + contract::HostBackendName();
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace vorlix
