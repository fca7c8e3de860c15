// The POSIX backend in the file system contract test.
#include <ftw.h>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/contract_fixture.h"
#include "platform/posix/posix_backend.h"

namespace vorlix::contract {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::chmod(path, 0700);
  return ::remove(path);
}

}  // namespace

const char* HostBackendName() { return "Posix"; }

void MakeHostScratch(HostScratch* scratch) {
  std::string pattern = "/tmp/vorlix-contract-XXXXXX";
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  scratch->dir = pattern + "/";
  char real[4096];
  EXPECT_NE(::realpath(scratch->dir.c_str(), real), nullptr);
  scratch->canonical = real;
  posix::ResetDirectoryCache();
}

std::unique_ptr<FileSystem> MakeHostFileSystem(const host::PathContext& context, HostScratch* /*scratch*/) {
  return std::make_unique<posix::PosixFileSystem>(context);
}

void RemoveHostScratch(const HostScratch& scratch) {
  ::nftw(scratch.dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  posix::ResetDirectoryCache();
}

}  // namespace vorlix::contract
