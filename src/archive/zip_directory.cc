// Where a ZIP archive keeps its members: the end record found from the end
// of the file, the central directory it points to, and the local header in
// front of each member's data. The reading follows libarchive's (the reader
// of the other builds) wherever an archive leaves room, so that a bundle is
// taken or refused the same whichever reader a build has.
#if VORLIX_HAVE_BUILTIN_ZIP

#include "archive/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vorlix::zip {

namespace {

constexpr size_t kEndRecordBytes = 22;
constexpr size_t kCentralHeaderBytes = 46;
constexpr size_t kLocalHeaderBytes = 30;
constexpr size_t kZip64LocatorBytes = 20;
constexpr size_t kZip64EndBytes = 56;
// The end record is looked for in this much of the end of the file; a
// longer archive comment hides it.
constexpr uint64_t kEndSearchBytes = 16 * 1024;
// Entries of the central directory kept at most: enough for every member
// allowed even when many entries point at the same member, and a bound on
// the memory a hostile directory takes.
constexpr size_t kEntriesKeptMax = 4 * kArchiveMembersMax;
constexpr uint32_t kNoSize32 = 0xffffffffu;

uint16_t Le16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

uint32_t Le32(const char* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }

uint64_t Le64(const char* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

bool Signature(const char* p, char third, char fourth) {
  return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// The 32-bit sizes and offset of a member, which the ZIP64 extra field
// widens where they read 0xffffffff.
struct Widths {
  uint64_t* size;
  uint64_t* compressedSize;
  uint64_t* localOffset;  // null in a local header
};

// Walks the extra fields. Each must fit in `length`; up to 3 bytes after
// the last one, and an extra area shorter than one field holding only
// zeros, are let pass, as archivers leave them.
ArchiveResult ReadExtra(const char* p, size_t length, Widths widths) {
  if (length < 4) {
    for (size_t i = 0; i < length; ++i) {
      if (p[i] != 0) return Damaged("an extra field is too short");
    }
    return {};
  }
  size_t at = 0;
  while (at + 4 <= length) {
    const uint16_t id = Le16(p + at);
    const size_t bytes = Le16(p + at + 2);
    at += 4;
    if (bytes > length - at) return Damaged("an extra field runs past its header");
    // Fields libarchive refuses when they are too short to hold anything.
    if (id == 0x5455 && bytes == 0) return Damaged("an extended time field is empty");
    if (id == 0x9901 && bytes < 6) return Damaged("an AES field is too short");
    if (id == 0x0001) {  // ZIP64: the 64-bit values of the fields that need them, in this order
      const char* field = p + at;
      size_t left = bytes;
      for (uint64_t* value : {widths.size, widths.compressedSize, widths.localOffset}) {
        if (value == nullptr || *value != kNoSize32) continue;
        if (left < 8) return Damaged("a ZIP64 extra field is too short");
        *value = Le64(field);
        if (*value > static_cast<uint64_t>(INT64_MAX)) return Damaged("a ZIP64 size is out of range");
        field += 8;
        left -= 8;
      }
    }
    at += bytes;
  }
  return {};
}

// The central directory by the ZIP64 end record that the locator at
// `locator` points to (Info-ZIP writes one for an archive made from a
// pipe); false when the two do not describe a single-disk archive.
bool ReadZip64End(ZipFile& zip, const char* locator, uint64_t* start) {
  if (Le32(locator + 4) != 0 || Le32(locator + 16) != 1) return false;
  const uint64_t at = Le64(locator + 8);
  std::string record;
  if (!ReadAt(zip, at, kZip64EndBytes, &record).ok()) return false;
  const uint64_t bytes = Le64(record.data() + 4) + 12;
  if (bytes < kZip64EndBytes || bytes > kEndSearchBytes) return false;
  if (!ReadAt(zip, at, static_cast<size_t>(bytes), &record).ok()) return false;
  const char* p = record.data();
  if (Le32(p + 16) != 0 || Le32(p + 20) != 0 || Le64(p + 24) != Le64(p + 32)) return false;
  *start = Le64(p + 48);
  return true;
}

// Where the central directory should start and the offset the end record
// gives it (they differ by the bytes before the archive, a self-extracting
// stub): by the last end record in the end of the file, or the ZIP64 one
// it leads to.
ArchiveResult FindEnd(ZipFile& zip, uint64_t* start, uint64_t* recorded) {
  const uint64_t tail = std::min(kEndSearchBytes, zip.size);
  std::string bytes;
  if (ArchiveResult r = ReadAt(zip, zip.size - tail, static_cast<size_t>(tail), &bytes); !r.ok()) return r;
  if (tail < kEndRecordBytes) return Refuse(ArchiveStatus::kDamaged, "is no ZIP archive: no end of central directory");
  // Position 0 of the window is not looked at, as libarchive does not.
  for (size_t i = static_cast<size_t>(tail) - kEndRecordBytes; i > 0; --i) {
    const char* p = bytes.data() + i;
    if (!Signature(p, 5, 6)) continue;
    const uint64_t at = zip.size - tail + i;
    const uint64_t size = Le32(p + 12);
    const uint64_t offset = Le32(p + 16);
    // One disk only, and the central directory before the record.
    bool found = Le16(p + 4) == 0 && Le16(p + 6) == 0 && Le16(p + 8) == Le16(p + 10) && offset + size <= at;
    if (found) {
      *start = at - size;  // the directory ends where the end record begins
      *recorded = offset;
    }
    if (i >= kZip64LocatorBytes && Signature(p - kZip64LocatorBytes, 6, 7) &&
        ReadZip64End(zip, p - kZip64LocatorBytes, start)) {
      found = true;
      *recorded = *start;
    }
    if (!found) return Refuse(ArchiveStatus::kDamaged, "is no ZIP archive: its end record is not of a single-disk archive");
    return {};
  }
  return Refuse(ArchiveStatus::kDamaged, "is no ZIP archive: no end of central directory");
}

// The first central directory header or end record from `from` on, as
// libarchive looks for the directory: the offsets it records are shifted by
// as much as it lies further on.
ArchiveResult FindDirectory(ZipFile& zip, uint64_t from, uint64_t* start) {
  constexpr size_t kBlock = 64 * 1024;
  std::string block;
  for (uint64_t at = from; at < zip.size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, zip.size - at));
    if (ArchiveResult r = ReadAt(zip, at, n, &block); !r.ok()) return r;
    for (size_t i = 0; i + 4 <= n; ++i) {
      const char* p = block.data() + i;
      if (Signature(p, 1, 2) || Signature(p, 5, 6) || Signature(p, 6, 6)) {
        *start = at + i;
        return {};
      }
    }
    if (n < 4) break;
    at += n - 3;  // a signature across the blocks is found in the next
  }
  return Damaged("the central directory is missing");
}

uint32_t ModeOf(uint8_t host, uint32_t external) {
  if (host == 3) return external >> 16;  // Unix: the mode itself
  if (host != 0) return 0;
  // DOS attributes. The read-only bit takes the type with the write
  // permissions, as libarchive reads it: a read-only directory without a
  // "/" is a file to both readers.
  uint32_t mode = (external & 0x10) != 0 ? kTypeDirectory | 0775 : kTypeRegular | 0664;
  if ((external & 0x01) != 0) mode &= 0555;
  return mode;
}

}  // namespace

ArchiveResult Refuse(ArchiveStatus status, std::string reason) { return ArchiveResult{status, std::move(reason)}; }

ArchiveResult Damaged(const std::string& what) { return Refuse(ArchiveStatus::kDamaged, "is damaged: " + what); }

ArchiveResult OpenZip(const std::string& path, ZipFile* zip) {
  if (DosError rc = Os().files().Open(path, OpenMode::kRead, &zip->file); rc != kDosOk) {
    return Refuse(ArchiveStatus::kCannotOpen, "cannot be opened (error " + std::to_string(static_cast<int>(rc)) + ")");
  }
  if (zip->file->Size(&zip->size) != kDosOk) return Refuse(ArchiveStatus::kCannotOpen, "cannot be read");
  if (zip->size == 0) return Refuse(ArchiveStatus::kDamaged, "is no ZIP archive: the file is empty");
  return {};
}

ArchiveResult ReadAt(ZipFile& zip, uint64_t offset, size_t n, std::string* bytes) {
  if (offset > zip.size || n > zip.size - offset) return Damaged("the archive ends early");
  bytes->resize(n);  // n is within the file
  if (zip.file->Seek(offset) != kDosOk) return Refuse(ArchiveStatus::kCannotOpen, "cannot be read");
  size_t got = 0;
  if (n > 0 && zip.file->Read(bytes->data(), n, &got) != kDosOk) return Refuse(ArchiveStatus::kCannotOpen, "cannot be read");
  if (got < n) return Damaged("the archive ends early");
  return {};
}

ArchiveResult ReadDirectory(ZipFile& zip, std::vector<ZipEntry>* entries) {
  entries->clear();
  uint64_t expected = 0;
  uint64_t recorded = 0;
  if (ArchiveResult r = FindEnd(zip, &expected, &recorded); !r.ok()) return r;
  uint64_t start = 0;
  if (ArchiveResult r = FindDirectory(zip, expected, &start); !r.ok()) return r;
  if (start < recorded) return Damaged("the central directory is misplaced");
  const uint64_t shift = start - recorded;

  std::string header;
  std::string fields;
  for (uint64_t at = start;;) {
    if (ArchiveResult r = ReadAt(zip, at, 4, &header); !r.ok()) return r;
    if (Signature(header.data(), 5, 6) || Signature(header.data(), 6, 6)) break;
    if (!Signature(header.data(), 1, 2)) return Damaged("the central directory is broken");
    if (ArchiveResult r = ReadAt(zip, at, kCentralHeaderBytes, &header); !r.ok()) return r;
    const char* p = header.data();
    if (entries->size() == kEntriesKeptMax) {
      return Refuse(ArchiveStatus::kTooMany, "holds more than " + std::to_string(kArchiveMembersMax) + " members");
    }
    ZipEntry e;
    e.mode = ModeOf(static_cast<uint8_t>(p[5]), Le32(p + 38));
    e.crc = Le32(p + 16);
    e.compressedSize = Le32(p + 20);
    e.size = Le32(p + 24);
    const size_t nameBytes = Le16(p + 28);
    const size_t extraBytes = Le16(p + 30);
    const size_t commentBytes = Le16(p + 32);
    const uint32_t offset = Le32(p + 42);
    e.localOffset = offset;
    if (ArchiveResult r = ReadAt(zip, at + kCentralHeaderBytes, nameBytes + extraBytes, &fields); !r.ok()) return r;
    if (ArchiveResult r = ReadExtra(fields.data() + nameBytes, extraBytes, {&e.size, &e.compressedSize, &e.localOffset});
        !r.ok()) {
      return r;
    }
    if (e.localOffset > UINT64_MAX - shift) return Damaged("a member lies beyond the archive");
    e.localOffset += shift;
    entries->push_back(std::move(e));
    at += kCentralHeaderBytes + nameBytes + extraBytes + commentBytes;
  }
  // In the order of the data; a second entry for the same data is no second member.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
  entries->erase(std::unique(entries->begin(), entries->end(),
                             [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset == b.localOffset; }),
                 entries->end());
  return {};
}

ArchiveResult ReadLocalHeader(ZipFile& zip, ZipEntry* entry) {
  std::string header;
  if (ArchiveResult r = ReadAt(zip, entry->localOffset, kLocalHeaderBytes, &header); !r.ok()) return r;
  const char* p = header.data();
  if (!Signature(p, 3, 4)) return Damaged("a member's local header is missing");
  const uint8_t host = static_cast<uint8_t>(p[5]);
  entry->flags = Le16(p + 6);
  entry->method = static_cast<uint8_t>(p[8]);  // libarchive reads the low byte only
  constexpr uint16_t kHiddenDirectory = kFlagEncrypted | kFlagStrongEncryption | 0x2000;
  if ((entry->flags & kHiddenDirectory) == kHiddenDirectory) return Damaged("the archive's directory is encrypted");
  const uint32_t crc = Le32(p + 14);
  uint64_t compressedSize = Le32(p + 18);
  uint64_t size = Le32(p + 22);
  const size_t nameBytes = Le16(p + 26);
  const size_t extraBytes = Le16(p + 28);
  std::string fields;
  if (ArchiveResult r = ReadAt(zip, entry->localOffset + kLocalHeaderBytes, nameBytes + extraBytes, &fields); !r.ok()) {
    return r;
  }
  if (ArchiveResult r = ReadExtra(fields.data() + nameBytes, extraBytes, {&size, &compressedSize, nullptr}); !r.ok()) {
    return r;
  }
  entry->dataOffset = entry->localOffset + kLocalHeaderBytes + nameBytes + extraBytes;

  // The name as stored, up to a NUL; a DOS archiver's "\" is read as "/"
  // in a name that has no "/", as libarchive does.
  const void* nul = std::memchr(fields.data(), 0, nameBytes);
  entry->name.assign(fields.data(), nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - fields.data()) : nameBytes);
  const bool ascii = std::none_of(entry->name.begin(), entry->name.end(), [](char c) { return (c & 0x80) != 0; });
  if (host == 0 && ascii && entry->name.find('/') == std::string::npos) {
    std::replace(entry->name.begin(), entry->name.end(), '\\', '/');
  }
  // A name ending in "/" is a directory, whatever the attributes say; a
  // member of no known kind is a file.
  uint32_t type = entry->mode & kTypeMask;
  if (type == kTypeFifo) type = kTypeRegular;
  if (type != kTypeDirectory) {
    if (!entry->name.empty() && entry->name.back() == '/') {
      type = kTypeDirectory;
    } else if (type == 0) {
      type = kTypeRegular;
    }
  }
  if (type == kTypeDirectory && !entry->name.empty() && entry->name.back() != '/') entry->name += '/';
  entry->mode = (entry->mode & ~kTypeMask) | type;

  // The central directory's values hold; the local header may leave them
  // out (a member with a data descriptor), but must not contradict them.
  if (crc != 0 && crc != entry->crc) return Damaged("a member's CRC-32 differs between its headers");
  if (compressedSize != 0 && compressedSize != entry->compressedSize) {
    return Damaged("a member's compressed size differs between its headers");
  }
  if (size != 0 && size != kNoSize32 && size != entry->size) return Damaged("a member's size differs between its headers");

  if (type == kTypeLink) {
    // The target is the data (a deflated one is tried by the caller); the
    // member itself holds no bytes.
    if (entry->compressedSize > kLinkTargetMax) return Damaged("a link member is too long");
    if (entry->method != kMethodStored && entry->method != kMethodDeflated) {
      return Damaged("a link member uses compression method " + std::to_string(entry->method));
    }
    if (entry->dataOffset > zip.size || entry->compressedSize > zip.size - entry->dataOffset) {
      return Damaged("the archive ends early");
    }
  }
  return {};
}

}  // namespace vorlix::zip

#endif  // VORLIX_HAVE_BUILTIN_ZIP
