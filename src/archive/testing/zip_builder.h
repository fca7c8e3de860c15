// ZIP archives built in memory for tests, with any member names (hostile
// ones too) and kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlix::testing {

struct ZipMember {
  std::string name;
  std::string bytes;
  bool directory = false;  // a directory entry instead of a file
  uint64_t zeros = 0;      // bytes of zeros after `bytes` (big members, compressed small)
};

// The archive's bytes (written by libarchive where the build has it, else
// by the test writer on zlib); empty when the build has neither.
std::string BuildZip(const std::vector<ZipMember>& members);

}  // namespace vorlix::testing
