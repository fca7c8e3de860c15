// The host's own backend in the file system contract test: a scratch
// directory that it serves as drive T:. Each backend's tests define these
// (posix/contract_host_posix_test.cc, win32/contract_host_win32_test.cc).
#pragma once

#include <memory>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace vorlix::contract {

struct HostScratch {
  std::string dir;                // drive T: and the working directory
  std::string canonical;          // the canonical form of dir
  std::string separator = "/";    // between the components of a canonical path
  bool newFilesArchived = false;  // a new file carries the archive attribute
  bool archiveClears = true;      // a cleared archive attribute shows as clear
  bool slowNames = false;         // names are found slowly: big directories are smaller
};

// The name of the host's backend in the names of the tests.
const char* HostBackendName();
// A new, empty scratch directory in scratch->dir.
void MakeHostScratch(HostScratch* scratch);
// The host's file system with `context` (which names scratch->dir as T:);
// fills in the rest of *scratch.
std::unique_ptr<FileSystem> MakeHostFileSystem(const host::PathContext& context, HostScratch* scratch);
// Removes the scratch directory and everything in it, read-only files too.
void RemoveHostScratch(const HostScratch& scratch);

}  // namespace vorlix::contract
