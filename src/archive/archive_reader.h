// The members of an archive file (an ARCmail bundle), read through the
// platform's files: what toss needs of an archive library, and nothing more.
// A build without the library has the same calls, which say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

// Bounds of one archive: more members, or more bytes in a member or in all
// of them together, and the archive is refused (a ZIP bomb stops at the
// bound, with nothing written beyond it).
inline constexpr size_t kArchiveMembersMax = 1000;
inline constexpr uint64_t kArchiveMemberBytesMax = 256ull << 20;
inline constexpr uint64_t kArchiveTotalBytesMax = 256ull << 20;
// A member name longer than this is refused, never cut: a cut name is another file.
inline constexpr size_t kArchiveMemberNameMax = 255;

struct ArchiveMember {
  std::string name;      // as stored, unchecked (kArchiveMemberNameMax)
  bool regular = false;  // a plain file (not a directory, link or device)
};

enum class ArchiveStatus {
  kOk,
  kUnavailable,  // built without the archive library
  kCannotOpen,   // the archive file cannot be opened or read
  kDamaged,      // not an archive of a known kind, or it ends early / fails its checks
  kTooMany,      // more than kArchiveMembersMax members
  kTooBig,       // a member or all of them hold more than their bound
  kNoMember,     // ExtractMember: no member of that index
  kWriteFailed,  // the target file cannot be created or written
};

struct ArchiveResult {
  ArchiveStatus status = ArchiveStatus::kOk;
  std::string reason;  // for the console and the log; empty when kOk
  bool ok() const { return status == ArchiveStatus::kOk; }
};

// Whether this build opens archives at all.
bool ArchivesSupported();
// The kind of archive this build reads ("ZIP"), for reports.
std::string ArchiveKinds();

// Every member of the archive `path`, in archive order. Reads the archive
// through to its end, so that a damaged archive is found before anything of
// it is used; the total of the member sizes is checked against the bound.
ArchiveResult ListArchive(const std::string& path, std::vector<ArchiveMember>* members);

// Writes member `index` (of ListArchive's order) to the new file `target`
// (never replacing one), synced; at most `most` bytes, else kTooBig and the
// file removed. `target` is removed on any failure.
ArchiveResult ExtractMember(const std::string& path, size_t index, const std::string& target, uint64_t most);

}  // namespace vorlix
