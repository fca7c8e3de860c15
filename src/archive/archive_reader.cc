// Archives through libarchive, reading the archive file by the platform's
// ByteFile callbacks so that every file access stays behind the platform.
// Only ZIP is enabled: it is what ARCmail bundles are made with today, and
// each reader enabled is more code open to a hostile bundle. A build without
// libarchive but with zlib reads them with the built-in reader (zip_reader.h).
#include "archive/archive_reader.h"

#include <memory>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/platform.h"

#if VORLIX_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace vorlix {

#if VORLIX_HAVE_LIBARCHIVE || !VORLIX_HAVE_BUILTIN_ZIP
namespace {

ArchiveResult Fail(ArchiveStatus status, std::string reason) { return ArchiveResult{status, std::move(reason)}; }

}  // namespace
#endif

#if VORLIX_HAVE_LIBARCHIVE

namespace {

constexpr size_t kReadBlock = 64 * 1024;

// The open archive file behind libarchive's callbacks.
struct Source {
  std::unique_ptr<ByteFile> file;
  std::vector<char> block = std::vector<char>(kReadBlock);
  bool readFailed = false;
};

la_ssize_t ReadBlock(struct archive*, void* data, const void** buffer) {
  Source& s = *static_cast<Source*>(data);
  size_t got = 0;
  if (s.file->Read(s.block.data(), s.block.size(), &got) != kDosOk) {
    s.readFailed = true;
    return -1;
  }
  *buffer = s.block.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& s = *static_cast<Source*>(data);
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    if (s.file->Position(&base) != kDosOk) return ARCHIVE_FATAL;
  } else if (whence == SEEK_END) {
    if (s.file->Size(&base) != kDosOk) return ARCHIVE_FATAL;
  }
  const la_int64_t to = static_cast<la_int64_t>(base) + offset;
  if (to < 0 || s.file->Seek(static_cast<uint64_t>(to)) != kDosOk) return ARCHIVE_FATAL;
  return to;
}

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveCloser>;

std::string LibraryText(struct archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

// The archive opened for reading, or a failure.
ArchiveResult OpenArchive(const std::string& path, Source& source, ArchivePtr& archive) {
  if (DosError rc = Os().files().Open(path, OpenMode::kRead, &source.file); rc != kDosOk) {
    return Fail(ArchiveStatus::kCannotOpen, "cannot be opened (error " + std::to_string(static_cast<int>(rc)) + ")");
  }
  archive.reset(archive_read_new());
  if (!archive) return Fail(ArchiveStatus::kCannotOpen, "no memory for the archive reader");
  // By the central directory only: a bundle cut short loses it, and is
  // refused instead of giving the members before the cut.
  archive_read_support_format_zip_seekable(archive.get());
  archive_read_set_read_callback(archive.get(), ReadBlock);
  archive_read_set_seek_callback(archive.get(), SeekTo);
  archive_read_set_callback_data(archive.get(), &source);
  if (archive_read_open1(archive.get()) != ARCHIVE_OK) {
    if (source.readFailed) return Fail(ArchiveStatus::kCannotOpen, "cannot be read");
    return Fail(ArchiveStatus::kDamaged, "is no " + ArchiveKinds() + " archive: " + LibraryText(archive.get()));
  }
  return {};
}

ArchiveResult Damaged(struct archive* a, const Source& source) {
  if (source.readFailed) return Fail(ArchiveStatus::kCannotOpen, "cannot be read");
  return Fail(ArchiveStatus::kDamaged, "is damaged: " + LibraryText(a));
}

// Reads the data of the current member, handing each piece to `take`;
// stops at `most` bytes with kTooBig.
template <typename Take>
ArchiveResult ReadData(struct archive* a, const Source& source, uint64_t most, uint64_t* total, Take take) {
  std::vector<char> piece(kReadBlock);
  for (;;) {
    la_ssize_t got = archive_read_data(a, piece.data(), piece.size());
    if (got < 0) return Damaged(a, source);
    if (got == 0) return {};
    *total += static_cast<uint64_t>(got);
    if (*total > most) return Fail(ArchiveStatus::kTooBig, "holds more than " + std::to_string(most) + " bytes");
    if (ArchiveResult r = take(piece.data(), static_cast<size_t>(got)); !r.ok()) return r;
  }
}

}  // namespace

bool ArchivesSupported() { return true; }

ArchiveResult ListArchive(const std::string& path, std::vector<ArchiveMember>* members) {
  members->clear();
  Source source;
  ArchivePtr archive;
  if (ArchiveResult r = OpenArchive(path, source, archive); !r.ok()) return r;
  uint64_t total = 0;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int rc = archive_read_next_header(archive.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return Damaged(archive.get(), source);
    if (members->size() == kArchiveMembersMax) {
      return Fail(ArchiveStatus::kTooMany, "holds more than " + std::to_string(kArchiveMembersMax) + " members");
    }
    ArchiveMember member;
    const char* name = archive_entry_pathname(entry);
    member.name = name != nullptr ? std::string(name) : std::string();
    if (member.name.size() > kArchiveMemberNameMax) member.name.clear();  // refused as a name
    member.regular = archive_entry_filetype(entry) == AE_IFREG;
    members->push_back(std::move(member));
    // Every member is read through (not skipped), so that its checks are
    // made and the sizes counted are the bytes it really holds.
    uint64_t bytes = 0;
    ArchiveResult r = ReadData(archive.get(), source, kArchiveMemberBytesMax, &bytes,
                               [](const char*, size_t) { return ArchiveResult{}; });
    if (!r.ok()) return r.status == ArchiveStatus::kTooBig ? Fail(r.status, "has a member that " + r.reason) : r;
    total += bytes;
    if (total > kArchiveTotalBytesMax) {
      return Fail(ArchiveStatus::kTooBig, "holds more than " + std::to_string(kArchiveTotalBytesMax) + " bytes");
    }
  }
  // libarchive takes an archive whose central directory is broken at its
  // start for one without members; a bundle without packets is refused.
  if (members->empty()) return Fail(ArchiveStatus::kDamaged, "holds no members");
  return {};
}

ArchiveResult ExtractMember(const std::string& path, size_t index, const std::string& target, uint64_t most) {
  Source source;
  ArchivePtr archive;
  if (ArchiveResult r = OpenArchive(path, source, archive); !r.ok()) return r;
  for (size_t i = 0;; ++i) {
    struct archive_entry* entry = nullptr;
    int rc = archive_read_next_header(archive.get(), &entry);
    if (rc == ARCHIVE_EOF || i > index) return Fail(ArchiveStatus::kNoMember, "has no member " + std::to_string(index));
    if (rc != ARCHIVE_OK) return Damaged(archive.get(), source);
    if (i < index) continue;  // the next header skips its data

    std::unique_ptr<ByteFile> out;
    if (DosError e = Os().files().Open(target, OpenMode::kCreateNew, &out); e != kDosOk) {
      return Fail(ArchiveStatus::kWriteFailed, "member cannot be written (error " + std::to_string(static_cast<int>(e)) + ")");
    }
    uint64_t total = 0;
    ArchiveResult r = ReadData(archive.get(), source, most, &total, [&out](const char* data, size_t n) {
      if (DosError e = out->Write(data, n); e != kDosOk) {
        return Fail(ArchiveStatus::kWriteFailed, "member cannot be written (error " + std::to_string(static_cast<int>(e)) + ")");
      }
      return ArchiveResult{};
    });
    if (r.ok() && out->Sync() != kDosOk) r = Fail(ArchiveStatus::kWriteFailed, "member cannot be synced");
    if (out->Close() != kDosOk && r.ok()) r = Fail(ArchiveStatus::kWriteFailed, "member cannot be closed");
    if (!r.ok()) (void)Os().files().Remove(target);  // a part of a member is no member
    return r;
  }
}

#elif VORLIX_HAVE_BUILTIN_ZIP

bool ArchivesSupported() { return true; }

ArchiveResult ListArchive(const std::string& path, std::vector<ArchiveMember>* members) {
  return ZipListArchive(path, members);
}

ArchiveResult ExtractMember(const std::string& path, size_t index, const std::string& target, uint64_t most) {
  return ZipExtractMember(path, index, target, most);
}

#else  // no archive library

bool ArchivesSupported() { return false; }

ArchiveResult ListArchive(const std::string&, std::vector<ArchiveMember>* members) {
  members->clear();
  return Fail(ArchiveStatus::kUnavailable, "cannot be opened: built without the archive library");
}

ArchiveResult ExtractMember(const std::string&, size_t, const std::string&, uint64_t) {
  return Fail(ArchiveStatus::kUnavailable, "cannot be opened: built without the archive library");
}

#endif

std::string ArchiveKinds() { return "ZIP"; }

}  // namespace vorlix
