// The built-in ZIP reader (zlib's inflate), for builds without libarchive:
// the calls of archive_reader.h with the same bounds, statuses and results.
// Stored and deflated members only (ZIP64 records read); encrypted members
// and other methods are refused as damaged. Where libarchive reads more
// (bzip2, LZMA, XZ, Zstandard, PPMd members) or converts a name marked UTF-8
// to the locale, this reader refuses the member, or gives the name as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace vorlix {

// As ListArchive.
ArchiveResult ZipListArchive(const std::string& path, std::vector<ArchiveMember>* members);

// As ExtractMember.
ArchiveResult ZipExtractMember(const std::string& path, size_t index, const std::string& target, uint64_t most);

}  // namespace vorlix
