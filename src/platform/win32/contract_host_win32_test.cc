// The Win32 backend in the file system contract test.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/contract_fixture.h"
#include "platform/win32/win32_backend.h"

namespace vorlix::contract {

const char* HostBackendName() { return "Win32"; }

void MakeHostScratch(HostScratch* scratch) {
  namespace fs = std::filesystem;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = fs::temp_directory_path() / ("vorlix-contract-" + std::to_string(stamp + attempt));
    std::error_code error;
    if (fs::create_directory(dir, error)) {
      scratch->dir = dir.string();
      return;
    }
  }
  ADD_FAILURE() << "no scratch directory could be made";
}

std::unique_ptr<FileSystem> MakeHostFileSystem(const host::PathContext& context, HostScratch* scratch) {
  auto files = std::make_unique<win32::Win32FileSystem>(context);
  scratch->canonical = files->CanonicalPath("T:\\");
  EXPECT_NE(scratch->canonical, "");
  scratch->separator = "\\";
  // Windows marks a new file for archiving, as DOS does. wine reports the
  // archive attribute of every file of a POSIX file system and cannot clear
  // it, and it looks a name up by reading through the whole directory.
  scratch->newFilesArchived = true;
  scratch->archiveClears = !win32::RunningUnderWine();
  scratch->slowNames = win32::RunningUnderWine();
  return files;
}

void RemoveHostScratch(const HostScratch& scratch) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Read-only files are made writable first: Windows removes no read-only file.
  for (fs::recursive_directory_iterator it(scratch.dir, error), end; !error && it != end; it.increment(error)) {
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  fs::remove_all(scratch.dir, error);
}

}  // namespace vorlix::contract
