// DOS paths on Windows: drives as they are or where DOS_DRIVE_X puts them,
// "\" for "/", long paths through "\\?\", and errors as DOS numbers.
#include <windows.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_backend.h"

namespace vorlix {
namespace {

host::PathContext ContextWith(std::string driveT, std::string cwd = {}) {
  return host::PathContext{[driveT](const std::string& name, std::string* value) {
                             if (name != "DOS_DRIVE_T" || driveT.empty()) return false;
                             *value = driveT;
                             return true;
                           },
                           std::move(cwd)};
}

TEST(Win32Path, DrivesSeparatorsAndRelativePaths) {
  static const struct {
    const char* path;
    const char* driveT;
    const char* cwd;
    const char* host;
  } cases[] = {
      {"T:\\PMAIL\\NB", "C:\\srv\\pmail", "", "C:\\srv\\pmail\\PMAIL\\NB"},
      {"t:/pmail//nb/", "C:\\srv\\pmail\\", "", "C:\\srv\\pmail\\pmail\\nb"},
      {"T:NB.ID", "C:\\srv\\pmail", "", "C:\\srv\\pmail\\NB.ID"},
      {"T:\\", "C:\\srv\\pmail", "", "C:\\srv\\pmail"},
      {"T:", "D:\\", "", "D:\\"},
      {"T:\\X", "\\\\server\\share", "", "\\\\server\\share\\X"},
      // Without DOS_DRIVE_X a drive is the drive itself.
      {"C:\\PMAIL\\MAIL", "", "", "C:\\PMAIL\\MAIL"},
      {"c:/pmail/", "", "", "c:\\pmail"},
      {"C:\\", "", "", "C:\\"},
      {"C:NB", "", "", "C:NB"},
      {"\\\\SERVER\\SYS\\PMAIL", "", "", "\\\\SERVER\\SYS\\PMAIL"},
      {"\\PMAIL\\NB", "", "", "\\PMAIL\\NB"},
      {"NB\\NB.ID", "", "", "NB\\NB.ID"},
      {"NB\\NB.ID", "", "C:\\run", "C:\\run\\NB\\NB.ID"},
      {"\\PMAIL", "", "C:\\run", "\\PMAIL"},
  };
  for (const auto& c : cases) {
    std::string host;
    ASSERT_EQ(win32::HostPathText(c.path, ContextWith(c.driveT, c.cwd), &host), kDosOk) << c.path;
    EXPECT_EQ(host, c.host) << c.path;
  }
  std::string host;
  EXPECT_EQ(win32::HostPathText("", ContextWith(""), &host), kDosPathNotFound);
}

TEST(Win32Path, LongPathsTakeTheLongForm) {
  std::wstring api;
  ASSERT_EQ(win32::ApiPath("C:\\PMAIL\\NB", &api), kDosOk);
  EXPECT_EQ(api, L"C:\\PMAIL\\NB") << "short paths stay as they are";
  const std::string deep = "C:\\" + std::string(150, 'a') + "\\" + std::string(150, 'b');
  ASSERT_EQ(win32::ApiPath(deep, &api), kDosOk);
  EXPECT_EQ(api.substr(0, 4), L"\\\\?\\");
  EXPECT_EQ(win32::WithoutLongPrefix(api).size(), deep.size());
  ASSERT_EQ(win32::ApiPath("\\\\server\\share\\" + std::string(250, 'c'), &api), kDosOk);
  EXPECT_EQ(api.substr(0, 8), L"\\\\?\\UNC\\");
  EXPECT_EQ(win32::WithoutLongPrefix(api).substr(0, 15), L"\\\\server\\share\\");
}

TEST(Win32Errors, Win32CodesAreDosCodes) {
  using win32::IoStep;
  static const struct {
    uint32_t error;
    IoStep step;
    int dos;
  } cases[] = {
      {ERROR_SUCCESS, IoStep::kPath, kDosOk},
      {ERROR_FILE_NOT_FOUND, IoStep::kPath, kDosFileNotFound},
      {ERROR_PATH_NOT_FOUND, IoStep::kPath, kDosPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, IoStep::kPath, kDosTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, IoStep::kPath, kDosAccessDenied},
      {ERROR_SHARING_VIOLATION, IoStep::kPath, 32},
      {ERROR_LOCK_VIOLATION, IoStep::kPath, kDosLockViolation},
      {ERROR_FILE_EXISTS, IoStep::kPath, kDosFileExists},
      {ERROR_ALREADY_EXISTS, IoStep::kPath, kDosFileExists},
      {ERROR_INVALID_NAME, IoStep::kPath, kDosPathNotFound},
      {ERROR_FILENAME_EXCED_RANGE, IoStep::kPath, kDosPathNotFound},
      {ERROR_DIRECTORY, IoStep::kPath, kDosPathNotFound},
      {ERROR_BAD_NETPATH, IoStep::kPath, kDosPathNotFound},
      {ERROR_OUTOFMEMORY, IoStep::kPath, kDosNoMemory},
      {ERROR_BAD_EXE_FORMAT, IoStep::kPath, 11},
      {ERROR_DISK_FULL, IoStep::kPath, kDosWriteFault},
      {ERROR_DISK_FULL, IoStep::kWrite, kDosWriteFault},
      {ERROR_HANDLE_DISK_FULL, IoStep::kWrite, kDosWriteFault},
      {ERROR_ACCESS_DENIED, IoStep::kWrite, kDosWriteFault},
      {ERROR_CRC, IoStep::kRead, kDosReadFault},
      {ERROR_NETNAME_DELETED, IoStep::kRead, kDosReadFault},
      {ERROR_NETNAME_DELETED, IoStep::kPath, 64},  // a DOS code as well
      {ERROR_INVALID_FLAGS, IoStep::kPath, kDosGeneralFailure},
      {ERROR_INVALID_FUNCTION, IoStep::kPath, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::Win32ErrorToDos(c.error, c.step), c.dos) << c.error << " step " << static_cast<int>(c.step);
  }
}

// The real files: a scratch directory as drive T:.
class Win32FilesTest : public ::testing::Test {
 protected:
  Win32FilesTest() {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() /
           ("vorlix-win32-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()));
    fs::create_directories(dir_);
    files_ = std::make_unique<win32::Win32FileSystem>(ContextWith(dir_.string()));
  }
  ~Win32FilesTest() override {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
      ::SetFileAttributesW((L"\\\\?\\" + it->path().wstring()).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // Long paths are removed through the long form.
    std::vector<std::wstring> entries;
    for (fs::recursive_directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(L"\\\\?\\" + it->path().wstring());
    }
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      if (!::DeleteFileW(e->c_str())) ::RemoveDirectoryW(e->c_str());
    }
    fs::remove_all(dir_, error);
  }
  DosError Put(const std::string& path, const std::string& bytes, OpenMode mode = OpenMode::kCreate) {
    std::unique_ptr<ByteFile> f;
    DosError rc = files_->Open(path, mode, &f);
    if (rc != kDosOk) return rc;
    rc = f->Write(bytes.data(), bytes.size());
    const DosError closed = f->Close();
    return rc != kDosOk ? rc : closed;
  }

  std::filesystem::path dir_;
  std::unique_ptr<win32::Win32FileSystem> files_;
};

TEST_F(Win32FilesTest, LongPathsWorkThroughout) {
  std::string path = "T:";
  for (int i = 0; i < 6; ++i) {
    path += "\\" + std::string(60, static_cast<char>('a' + i));
    ASSERT_EQ(files_->MakeDirectory(path), kDosOk) << path.size();
  }
  ASSERT_GT(path.size() + dir_.string().size(), 300u);
  ASSERT_EQ(Put(path + "\\00000001.CNB", "deep"), kDosOk);
  ASSERT_EQ(files_->Rename(path + "\\00000001.cnb", path + "\\00000002.CNB"), kDosOk);
  std::vector<FoundFile> found;
  ASSERT_EQ(files_->FindFiles(path + "\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "00000002.CNB");
  EXPECT_EQ(found[0].size, 4u);
  EXPECT_NE(files_->CanonicalPath(path + "\\00000002.CNB").find("\\00000002.CNB"), std::string::npos);
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(files_->TryLockFile(path + "\\VORLIX.LCK", &lock), kDosOk);
  EXPECT_EQ(files_->Remove(path + "\\00000002.CNB"), kDosOk);
}

TEST_F(Win32FilesTest, ListedTimesAreLocalAndAttributesChangeOnlyTheirBits) {
  ASSERT_EQ(Put("T:\\M.CNB", "m"), kDosOk);
  std::vector<FoundFile> found;
  ASSERT_EQ(files_->FindFiles("T:\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  const DateTime now = win32::LocalNow();
  const uint32_t today = PackDosDateTime(DateTime{now.year, now.month, now.day, 0, 0, 0});
  EXPECT_EQ(found[0].dosDateTime >> 16, today >> 16) << "the local date of the file";
  EXPECT_EQ(win32::DosTimeOfFileTime(0), PackDosDateTime(DateTime{})) << "before 1980";

  // The hidden and system attributes are kept by a change of the others.
  const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(win32::WithDosAttributes(hiddenSystem | FILE_ATTRIBUTE_ARCHIVE, kAttrReadOnly),
            hiddenSystem | FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(win32::WithDosAttributes(FILE_ATTRIBUTE_READONLY, kAttrArchive | kAttrHidden), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(win32::DosAttributesOf(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, "IO.SYS"), kAttrHidden | kAttrSystem);
  EXPECT_EQ(win32::DosAttributesOf(FILE_ATTRIBUTE_DIRECTORY, ".git"), kAttrDirectory | kAttrHidden);
  EXPECT_EQ(win32::DosAttributesOf(FILE_ATTRIBUTE_NORMAL, "A.CNB"), 0);
}

TEST_F(Win32FilesTest, ReadOnlyIsCheckedBeforeEveryWrite) {
  // wine run by the superuser would open the file for writing anyway.
  ASSERT_EQ(Put("T:\\RO.CNB", "kept"), kDosOk);
  ASSERT_EQ(files_->SetAttributes("T:\\RO.CNB", kAttrReadOnly), kDosOk);
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kAppend}) {
    std::unique_ptr<ByteFile> f;
    EXPECT_EQ(files_->Open("T:\\ro.cnb", mode, &f), kDosAccessDenied) << static_cast<int>(mode);
  }
  EXPECT_EQ(files_->Remove("T:\\RO.CNB"), kDosAccessDenied);
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(files_->Open("T:\\RO.CNB", OpenMode::kRead, &f), kDosOk);
  char bytes[8];
  size_t got = 0;
  ASSERT_EQ(f->Read(bytes, sizeof bytes, &got), kDosOk);
  EXPECT_EQ(std::string(bytes, got), "kept");
  EXPECT_EQ(f->Close(), kDosOk);
}

TEST_F(Win32FilesTest, HiddenAndSystemAttributesAreTheRealOnes) {
  ASSERT_EQ(Put("T:\\SHOWN.CNB", "s"), kDosOk);
  ASSERT_EQ(Put("T:\\HIDDEN.CNB", "h"), kDosOk);
  const std::wstring hidden = (dir_ / "HIDDEN.CNB").wstring();
  ASSERT_TRUE(::SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  if ((::GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) {
    GTEST_SKIP() << "this file system keeps no hidden attribute (wine without extended attributes)";
  }
  std::vector<FoundFile> found;
  ASSERT_EQ(files_->FindFiles("T:\\*.CNB", 0, &found), kDosOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "SHOWN.CNB");
  ASSERT_EQ(files_->FindFiles("T:\\*.CNB", kAttrHidden | kAttrSystem, &found), kDosOk);
  EXPECT_EQ(found.size(), 2u);
  // A scan's change of the archive attribute leaves them as they are.
  ASSERT_EQ(files_->SetAttributes("T:\\hidden.cnb", kAttrArchive), kDosOk);
  uint8_t attributes = 0;
  ASSERT_EQ(files_->GetAttributes("T:\\HIDDEN.CNB", &attributes), kDosOk);
  EXPECT_EQ(attributes & (kAttrHidden | kAttrSystem), kAttrHidden | kAttrSystem);
}

TEST_F(Win32FilesTest, SyncsTellTheFilesThatFailed) {
  if (win32::RunningUnderWine()) {
    std::cout << "[  NOTE    ] wine cannot show that a flushed file or directory is durable: "
                 "only what the calls report is checked here\n";
  }
  ASSERT_EQ(files_->MakeDirectory("T:\\NB"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\1.CNB", "one"), kDosOk);
  ASSERT_EQ(Put("T:\\NB\\2.CNB", "two"), kDosOk);
  files_->SyncLater("T:\\NB\\1.CNB", 7);
  files_->SyncLater("T:\\NB\\GONE.CNB", 8);
  files_->SyncLater("T:\\NODIR\\2.CNB", 9);
  files_->SyncLater("T:\\nb\\2.cnb", 10);
  const std::vector<SyncFailure> failures = files_->FinishSyncs();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].ticket, 8u);
  EXPECT_EQ(failures[0].error, kDosFileNotFound);
  EXPECT_EQ(failures[1].ticket, 9u);
  EXPECT_EQ(failures[1].error, kDosPathNotFound);
  EXPECT_TRUE(files_->FinishSyncs().empty()) << "a new round";
  EXPECT_EQ(files_->SyncDirectory("T:\\NB"), kDosOk);
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(files_->Open("T:\\NB\\1.CNB", OpenMode::kRead, &f), kDosOk);
  EXPECT_EQ(f->Sync(), kDosOk) << "a file opened for reading syncs as well";
}

}  // namespace
}  // namespace vorlix
