// The members' data: stored bytes or a raw deflate stream, each counted
// against its bound as it comes and checked against the sizes and CRC-32 of
// the central directory at its end.
#if VORLIX_HAVE_BUILTIN_ZIP

#include "archive/zip_reader.h"

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/zip_directory.h"
#include "platform/platform.h"

namespace vorlix {

namespace {

using zip::Damaged;
using zip::Refuse;
using zip::ZipEntry;
using zip::ZipFile;

constexpr size_t kReadBlock = 64 * 1024;

// The compressed bytes of one member, read in blocks.
struct DataSource {
  ZipFile& zip;
  uint64_t left = 0;  // compressed bytes not read yet
  std::vector<char> block = std::vector<char>(kReadBlock);
};

// The next block of compressed bytes (at most `left`).
ArchiveResult NextBlock(DataSource& s, size_t* got) {
  const size_t want = s.left < s.block.size() ? static_cast<size_t>(s.left) : s.block.size();
  *got = 0;
  if (s.zip.file->Read(s.block.data(), want, got) != kDosOk) return Refuse(ArchiveStatus::kCannotOpen, "cannot be read");
  if (*got < want) return Damaged("a member's data is cut short");
  s.left -= *got;
  return {};
}

// Counts `n` bytes of the member against `most` and hands them on.
template <typename Take>
ArchiveResult Hand(const char* data, size_t n, uint64_t most, uint64_t* total, uLong* crc, Take& take) {
  if (n == 0) return {};
  *total += n;
  if (*total > most) return Refuse(ArchiveStatus::kTooBig, "holds more than " + std::to_string(most) + " bytes");
  *crc = crc32(*crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
  return take(data, n);
}

template <typename Take>
ArchiveResult ReadStored(DataSource& s, uint64_t most, uint64_t* total, uLong* crc, Take& take) {
  while (s.left > 0) {
    size_t got = 0;
    if (ArchiveResult r = NextBlock(s, &got); !r.ok()) return r;
    if (ArchiveResult r = Hand(s.block.data(), got, most, total, crc, take); !r.ok()) return r;
  }
  return {};
}

struct InflateEnd {
  void operator()(z_stream* z) const {
    inflateEnd(z);
    delete z;
  }
};

// The deflate stream must end exactly where the member's compressed bytes do.
template <typename Take>
ArchiveResult ReadDeflated(DataSource& s, uint64_t most, uint64_t* total, uLong* crc, Take& take) {
  std::unique_ptr<z_stream, InflateEnd> z(new z_stream{});
  if (inflateInit2(z.get(), -MAX_WBITS) != Z_OK) {
    z.release();  // nothing to end
    return Refuse(ArchiveStatus::kCannotOpen, "no memory for the archive reader");
  }
  std::vector<char> out(kReadBlock);
  for (;;) {
    if (z->avail_in == 0 && s.left > 0) {
      size_t got = 0;
      if (ArchiveResult r = NextBlock(s, &got); !r.ok()) return r;
      z->next_in = reinterpret_cast<Bytef*>(s.block.data());
      z->avail_in = static_cast<uInt>(got);
    }
    z->next_out = reinterpret_cast<Bytef*>(out.data());
    z->avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(z.get(), Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR && z->avail_in == 0 && s.left == 0) return Damaged("a member's deflated data is cut short");
    if (rc != Z_OK && rc != Z_STREAM_END) return Damaged("a member's deflated data is broken");
    const size_t produced = out.size() - z->avail_out;
    if (ArchiveResult r = Hand(out.data(), produced, most, total, crc, take); !r.ok()) return r;
    if (rc == Z_STREAM_END) break;
  }
  if (s.left != 0 || z->avail_in != 0) return Damaged("a member's compressed size does not match its data");
  return {};
}

// Reads the data of `e`, handing each piece to `take`; stops at `most`
// bytes with kTooBig. A member that is no file, or has no compressed bytes,
// holds nothing.
template <typename Take>
ArchiveResult ReadData(ZipFile& zip, const ZipEntry& e, uint64_t most, uint64_t* total, Take take) {
  *total = 0;
  if ((e.mode & zip::kTypeMask) != zip::kTypeRegular || e.compressedSize == 0) return {};
  if ((e.flags & zip::kFlagEncrypted) != 0) return Damaged("a member is encrypted");
  if (e.method != zip::kMethodStored && e.method != zip::kMethodDeflated) {
    return Damaged("a member uses compression method " + std::to_string(e.method) + ", which is not read");
  }
  // Data that would lie beyond the file is damage, not a failure to read.
  if (e.dataOffset > zip.size || e.compressedSize > zip.size - e.dataOffset) return Damaged("a member's data is cut short");
  if (zip.file->Seek(e.dataOffset) != kDosOk) return Refuse(ArchiveStatus::kCannotOpen, "cannot be read");
  DataSource source{zip, e.compressedSize};
  uLong crc = crc32(0L, Z_NULL, 0);
  ArchiveResult r = e.method == zip::kMethodStored ? ReadStored(source, most, total, &crc, take)
                                                   : ReadDeflated(source, most, total, &crc, take);
  if (!r.ok()) return r;
  // Only the low 32 bits of a size without ZIP64 are kept.
  if ((*total & 0xffffffffu) != (e.size & 0xffffffffu)) return Damaged("a member's size does not match its data");
  if (crc != e.crc) return Damaged("a member fails its CRC-32 check");
  return {};
}

// A deflated link target must begin as a deflate stream does: libarchive
// inflates it (in one step, its output bounded) to read the target.
ArchiveResult CheckLinkTarget(ZipFile& zip, const ZipEntry& e) {
  std::string bytes;
  if (ArchiveResult r = zip::ReadAt(zip, e.dataOffset, static_cast<size_t>(e.compressedSize), &bytes); !r.ok()) return r;
  std::unique_ptr<z_stream, InflateEnd> z(new z_stream{});
  if (inflateInit2(z.get(), -MAX_WBITS) != Z_OK) {
    z.release();
    return Refuse(ArchiveStatus::kCannotOpen, "no memory for the archive reader");
  }
  std::vector<char> out(4 * kReadBlock);
  z->next_in = reinterpret_cast<Bytef*>(bytes.data());
  z->avail_in = static_cast<uInt>(bytes.size());
  z->next_out = reinterpret_cast<Bytef*>(out.data());
  z->avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(z.get(), Z_NO_FLUSH);
  if (rc != Z_OK && rc != Z_STREAM_END) return Damaged("a link member's deflated target is broken");
  // libarchive then passes over the whole compressed size again, from where
  // the inflating stopped: that much must be in the file.
  const uint64_t used = bytes.size() - z->avail_in;
  if (e.compressedSize > zip.size - e.dataOffset - used) return Damaged("a link member's target runs past the archive");
  return {};
}

// The member's local header, and a deflated link target tried.
ArchiveResult ReadMember(ZipFile& zip, ZipEntry* e) {
  if (ArchiveResult r = zip::ReadLocalHeader(zip, e); !r.ok()) return r;
  if ((e->mode & zip::kTypeMask) == zip::kTypeLink && e->method == zip::kMethodDeflated) return CheckLinkTarget(zip, *e);
  return {};
}

ArchiveResult Open(const std::string& path, ZipFile* zip, std::vector<ZipEntry>* entries) {
  if (ArchiveResult r = zip::OpenZip(path, zip); !r.ok()) return r;
  return zip::ReadDirectory(*zip, entries);
}

}  // namespace

ArchiveResult ZipListArchive(const std::string& path, std::vector<ArchiveMember>* members) {
  members->clear();
  ZipFile zip;
  std::vector<ZipEntry> entries;
  if (ArchiveResult r = Open(path, &zip, &entries); !r.ok()) return r;
  uint64_t total = 0;
  for (ZipEntry& e : entries) {
    if (ArchiveResult r = ReadMember(zip, &e); !r.ok()) return r;
    if (members->size() == kArchiveMembersMax) {
      return Refuse(ArchiveStatus::kTooMany, "holds more than " + std::to_string(kArchiveMembersMax) + " members");
    }
    ArchiveMember member;
    if (e.name.size() <= kArchiveMemberNameMax) member.name = e.name;  // a longer one is refused as a name
    member.regular = (e.mode & zip::kTypeMask) == zip::kTypeRegular;
    members->push_back(std::move(member));
    // Every member is read through, so that its checks are made and the
    // sizes counted are the bytes it really holds.
    uint64_t bytes = 0;
    ArchiveResult r = ReadData(zip, e, kArchiveMemberBytesMax, &bytes, [](const char*, size_t) { return ArchiveResult{}; });
    if (!r.ok()) return r.status == ArchiveStatus::kTooBig ? Refuse(r.status, "has a member that " + r.reason) : r;
    total += bytes;
    if (total > kArchiveTotalBytesMax) {
      return Refuse(ArchiveStatus::kTooBig, "holds more than " + std::to_string(kArchiveTotalBytesMax) + " bytes");
    }
  }
  if (members->empty()) return Refuse(ArchiveStatus::kDamaged, "holds no members");
  return {};
}

ArchiveResult ZipExtractMember(const std::string& path, size_t index, const std::string& target, uint64_t most) {
  ZipFile zip;
  std::vector<ZipEntry> entries;
  if (ArchiveResult r = Open(path, &zip, &entries); !r.ok()) return r;
  // The headers up to the member are read, as when listing.
  for (size_t i = 0; i <= index; ++i) {
    if (i == entries.size()) return Refuse(ArchiveStatus::kNoMember, "has no member " + std::to_string(index));
    if (ArchiveResult r = ReadMember(zip, &entries[i]); !r.ok()) return r;
  }
  std::unique_ptr<ByteFile> out;
  if (DosError e = Os().files().Open(target, OpenMode::kCreateNew, &out); e != kDosOk) {
    return Refuse(ArchiveStatus::kWriteFailed, "member cannot be written (error " + std::to_string(static_cast<int>(e)) + ")");
  }
  uint64_t total = 0;
  ArchiveResult r = ReadData(zip, entries[index], most, &total, [&out](const char* data, size_t n) {
    if (DosError e = out->Write(data, n); e != kDosOk) {
      return Refuse(ArchiveStatus::kWriteFailed, "member cannot be written (error " + std::to_string(static_cast<int>(e)) + ")");
    }
    return ArchiveResult{};
  });
  if (r.ok() && out->Sync() != kDosOk) r = Refuse(ArchiveStatus::kWriteFailed, "member cannot be synced");
  if (out->Close() != kDosOk && r.ok()) r = Refuse(ArchiveStatus::kWriteFailed, "member cannot be closed");
  if (!r.ok()) (void)Os().files().Remove(target);  // a part of a member is no member
  return r;
}

}  // namespace vorlix

#endif  // VORLIX_HAVE_BUILTIN_ZIP
