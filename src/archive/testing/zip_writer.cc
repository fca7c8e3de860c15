#if VORLIX_HAVE_BUILTIN_ZIP

#include "archive/testing/zip_writer.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace vorlix::testing {

namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// Raw deflate of `bytes` and `zeros` zero bytes; the CRC-32 of both.
std::string Deflate(const std::string& bytes, uint64_t zeros, uint32_t* crc) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<char> chunk(1 << 16);
  const std::vector<char> zero(1 << 20, 0);
  uLong sum = crc32(0L, Z_NULL, 0);
  auto feed = [&](const char* data, size_t n, int flush) {
    if (n > 0) sum = crc32(sum, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.append(chunk.data(), chunk.size() - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  feed(bytes.data(), bytes.size(), Z_NO_FLUSH);
  for (uint64_t left = zeros; left > 0;) {
    const size_t n = left < zero.size() ? static_cast<size_t>(left) : zero.size();
    feed(zero.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  *crc = static_cast<uint32_t>(sum);
  return out;
}

}  // namespace

std::string WriteRawZip(const std::vector<RawMember>& members, const std::string& before, const std::string& comment,
                        bool zip64End) {
  std::string out;
  std::string central;
  for (const RawMember& m : members) {
    uint32_t crc = 0;
    std::string data;
    if (m.method == 8) {
      data = Deflate(m.bytes, m.zeros, &crc);
    } else {
      data = m.bytes;
      crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                                        static_cast<uInt>(data.size())));
    }
    crc ^= m.crcChange;
    const uint32_t size = static_cast<uint32_t>(static_cast<int64_t>(m.bytes.size() + m.zeros) + m.sizeChange);
    const uint32_t compressed = static_cast<uint32_t>(data.size());
    const bool descriptor = (m.flags & 0x0008) != 0;
    const std::string& localName = m.localName.empty() ? m.name : m.localName;
    const uint32_t offset = static_cast<uint32_t>(out.size());
    std::string extra;
    if (m.zip64) {
      Put16(extra, 0x0001);
      Put16(extra, 16);
      Put64(extra, size);
      Put64(extra, compressed);
    }
    const uint32_t sizeField = m.zip64 ? 0xffffffffu : size;
    const uint32_t compressedField = m.zip64 ? 0xffffffffu : compressed;

    Put32(out, 0x04034b50);
    Put16(out, 20);  // version needed, and a DOS-free host byte of 0
    Put16(out, m.flags);
    Put16(out, m.method);
    Put32(out, 0);  // time and date
    Put32(out, descriptor ? 0 : crc);
    Put32(out, descriptor ? 0 : compressedField);
    Put32(out, descriptor ? 0 : sizeField);
    Put16(out, static_cast<uint32_t>(localName.size()));
    Put16(out, static_cast<uint32_t>(extra.size()));
    out += localName;
    out += extra;
    out += data;
    if (descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, compressed);
      Put32(out, size);
    }

    Put32(central, 0x02014b50);
    Put16(central, static_cast<uint32_t>(m.host) << 8 | 20);
    Put16(central, 20);
    Put16(central, m.flags);
    Put16(central, m.method);
    Put32(central, 0);
    Put32(central, crc);
    Put32(central, compressedField);
    Put32(central, sizeField);
    Put16(central, static_cast<uint32_t>(m.name.size()));
    Put16(central, static_cast<uint32_t>(extra.size()));
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, m.external);
    Put32(central, offset);
    central += m.name;
    central += extra;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  if (zip64End) {
    const uint64_t at = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);  // the bytes after this field
    Put16(out, 0x031e);
    Put16(out, 45);
    Put32(out, 0);  // this disk
    Put32(out, 0);  // the directory's disk
    Put64(out, members.size());
    Put64(out, members.size());
    Put64(out, central.size());
    Put64(out, centralOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, at);
    Put32(out, 1);  // disks
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  return before + out;
}

}  // namespace vorlix::testing

#endif  // VORLIX_HAVE_BUILTIN_ZIP
