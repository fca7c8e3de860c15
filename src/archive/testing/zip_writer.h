// ZIP archives written field by field with zlib, for tests: well-formed
// ones where no libarchive writes them, and every kind of broken or hostile
// one. Built where the build has the built-in reader (zlib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlix::testing {

inline constexpr uint32_t kUnixFile = 0100644u << 16;
inline constexpr uint32_t kUnixDirectory = (0040755u << 16) | 0x10;
inline constexpr uint32_t kUnixLink = 0120777u << 16;

struct RawMember {
  std::string name;
  std::string bytes;
  uint64_t zeros = 0;   // bytes of zeros after `bytes` (deflated only)
  uint16_t method = 8;  // 8: deflated; any other: `bytes` as they are, under this method
  uint16_t flags = 0;   // bit 3: CRC and sizes in a data descriptor, zero in the local header
  uint8_t host = 3;     // "version made by": 3 Unix, 0 DOS
  uint32_t external = kUnixFile;
  uint32_t crcChange = 0;   // xor'ed into the CRC of both headers
  int64_t sizeChange = 0;   // added to the size in both headers
  std::string localName;    // the local header's name, when not the same
  bool zip64 = false;       // sizes in a ZIP64 extra field of both headers, 0xffffffff in the fields
};

// The archive's bytes, with `before` in front of it (offsets not counting it,
// as a self-extracting stub leaves them) and `comment` after its end record;
// `zip64End`: a ZIP64 end record and its locator before the end record.
std::string WriteRawZip(const std::vector<RawMember>& members, const std::string& before = "",
                        const std::string& comment = "", bool zip64End = false);

}  // namespace vorlix::testing
