// The structure of a ZIP archive for the built-in reader: the end record,
// the central directory and each member's local header, read through the
// platform's files. Every field read from the archive is checked against the
// file before it is used; none sizes an allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "platform/file_system.h"

namespace vorlix::zip {

// Unix file types, as a ZIP made on Unix keeps them in its external attributes.
inline constexpr uint32_t kTypeMask = 0170000;
inline constexpr uint32_t kTypeFifo = 0010000;
inline constexpr uint32_t kTypeDirectory = 0040000;
inline constexpr uint32_t kTypeRegular = 0100000;
inline constexpr uint32_t kTypeLink = 0120000;

// General purpose flags of a member.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;

// A symbolic link's target is at most this long.
inline constexpr uint64_t kLinkTargetMax = 64 * 1024;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

// The archive file being read.
struct ZipFile {
  std::unique_ptr<ByteFile> file;
  uint64_t size = 0;
};

// One member, first as the central directory describes it, then completed
// from its local header.
struct ZipEntry {
  uint64_t localOffset = 0;  // of the local header, counting bytes before the archive
  uint32_t mode = 0;         // Unix type and permission bits, 0 when unknown
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  // From the local header:
  uint16_t flags = 0;
  uint16_t method = 0;
  uint64_t dataOffset = 0;
  std::string name;  // as stored, up to its first NUL (unbounded: checked by the caller)
};

ArchiveResult Refuse(ArchiveStatus status, std::string reason);
ArchiveResult Damaged(const std::string& what);

// Opens `path` and finds its size.
ArchiveResult OpenZip(const std::string& path, ZipFile* zip);

// Reads exactly n bytes at `offset`: kDamaged when the file ends before.
ArchiveResult ReadAt(ZipFile& zip, uint64_t offset, size_t n, std::string* bytes);

// The members of the central directory in the order of their data in the
// file. kTooMany when it lists more than kArchiveMembersMax.
ArchiveResult ReadDirectory(ZipFile& zip, std::vector<ZipEntry>* entries);

// Completes `entry` from its local header, which must agree with the
// central directory.
ArchiveResult ReadLocalHeader(ZipFile& zip, ZipEntry* entry);

}  // namespace vorlix::zip
