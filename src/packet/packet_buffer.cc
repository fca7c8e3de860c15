#include "packet/packet_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/limits.h"
#include "nls/translate.h"
#include "report/output.h"

namespace vorlix {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The bytes that end a body line: NUL, CR and ^Z.
bool IsStopByte(uint8_t c) { return c == 0 || c == 13 || c == 26; }

// Whether one of the eight bytes of `word` stops a line (NUL, CR, ^Z): the
// classic test for a zero byte, on the word and on its differences from CR
// and from ^Z.
bool HasStopByte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  auto zeroByte = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  return zeroByte(word) || zeroByte(word ^ (kOnes * 13)) || zeroByte(word ^ (kOnes * 26));
}

std::unique_ptr<char[]> Allocate(size_t size) {
  std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
  if (!block) InternalError("Heap Error");
  return block;
}

void RequireOpen(const PacketBuffer& b) {
  if (!b.data || b.file == nullptr) InternalError("packet buffer used while not open");
}

// --- output

void WriteOut(PacketBuffer& b) {
  if (b.position == 0) return;
  int rc = b.file->Write(b.data.get(), b.position);
  if (rc != kDosOk) IoErrorStop(rc);
  b.position = 0;
}

void Append(PacketBuffer& b, const char* bytes, size_t n) {
  if (n == 0) return;  // an empty view may carry no pointer at all
  if (b.position + n > b.capacity) {
    WriteOut(b);
    if (n > b.capacity) {
      int rc = b.file->Write(bytes, n);
      if (rc != kDosOk) IoErrorStop(rc);
      return;
    }
  }
  std::memcpy(b.data.get() + b.position, bytes, n);
  b.position += n;
}

void WriteOutWhenFull(PacketBuffer& b) {
  if (b.position > kWriteOutThreshold) WriteOut(b);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Into *decoded, which the caller reuses from line to line; bytes from 128
// on through `translation`'s charset table, or as they are without one.
void DecodeQuotedPrintable(std::string_view text, const TranslationState* translation, std::string* decoded) {
  std::string& out = *decoded;
  out.clear();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '=') {
      // The run up to the next "=" is copied as it stands.
      const size_t next = std::min(text.find('=', i), n);
      out.append(text, i, next - i);
      i = next - 1;
    } else if (i + 1 == n) {
      // A soft line break: the next line goes on right here, without a space.
    } else if (i + 2 < n && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      unsigned v = static_cast<unsigned>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      out += static_cast<char>(v < 128 || translation == nullptr ? v : translation->charsetToCodePage[v]);
      i += 2;
    } else {
      out += '=';  // not an escape: kept as it stands
    }
  }
}

// --- input

size_t ReadFromFile(PacketBuffer& b, char* into, size_t n) {
  size_t got = 0;
  int rc = b.file->Read(into, n, &got);
  if (rc != kDosOk) IoErrorStop(rc);
  return std::min(got, n);
}

// File offset of the first byte past the buffer's data.
uint64_t DataEnd(const PacketBuffer& b) { return b.fileOffset + b.count; }

// Nothing at or past this offset is read: a packed message is cut there.
uint64_t ReadLimit(const PacketBuffer& b) { return b.markOffset + kPackedMessageMax; }

// Reads from `offset` into the whole buffer, up to the read limit.
void ReadAt(PacketBuffer& b, uint64_t offset, size_t keep) {
  int rc = b.file->Seek(offset + keep);
  if (rc != kDosOk) IoErrorStop(rc);
  const uint64_t limit = ReadLimit(b);
  const uint64_t from = offset + keep;
  size_t room = b.capacity - keep;
  if (limit < from + room) room = limit > from ? static_cast<size_t>(limit - from) : 0;
  size_t got = ReadFromFile(b, b.data.get() + keep, room);
  b.fileOffset = offset;
  b.count = keep + got;
  b.lastBlock = got < room;
}

// Adds the file's next bytes behind the data; false when there are none (the
// file's end, or the read limit, which sets overLong). Keeps the bytes from
// the mark while they fit; past that the window slides on, keeping the byte
// before the position (a wrapped line is continued by looking back at it),
// and a rewind reads the file again, so memory stays the buffer's whatever
// the packet holds.
bool Refill(PacketBuffer& b) {
  if (b.lastBlock) return false;
  if (DataEnd(b) >= ReadLimit(b)) {
    b.overLong = true;  // the message is cut here
    return false;
  }
  size_t from = b.position > 0 ? b.position - 1 : 0;
  if (b.markOffset >= b.fileOffset) {
    const size_t mark = static_cast<size_t>(b.markOffset - b.fileOffset);
    if (b.count - mark < b.capacity) from = mark;
  }
  const size_t keep = b.count - from;
  if (keep == b.capacity) InternalError("packet buffer refilled while full");
  if (from > 0) std::memmove(b.data.get(), b.data.get() + from, keep);
  const uint64_t before = DataEnd(b);
  b.position -= from;
  ReadAt(b, b.fileOffset + from, keep);
  return DataEnd(b) > before;
}

// Puts the position at file offset `offset`, reading the file again when the
// buffer no longer holds it.
void SeekTo(PacketBuffer& b, uint64_t offset) {
  if (offset >= b.fileOffset && offset <= DataEnd(b)) {
    b.position = static_cast<size_t>(offset - b.fileOffset);
    return;
  }
  ReadAt(b, offset, 0);
  b.position = 0;
}

// True with *at the file offset of the next NUL at or after the position;
// false with *at the offset where the data ends without one. The position
// stays where it was, the buffer may not.
bool FindNul(PacketBuffer& b, uint64_t* at) {
  const uint64_t start = BufferFileOffset(b);
  bool found = false;
  for (;;) {
    const void* hit = std::memchr(b.data.get() + b.position, 0, b.count - b.position);
    if (hit != nullptr) {
      *at = b.fileOffset + static_cast<size_t>(static_cast<const char*>(hit) - b.data.get());
      found = true;
      break;
    }
    b.position = b.count;
    if (!Refill(b)) {
      *at = DataEnd(b);
      break;
    }
  }
  SeekTo(b, start);
  return found;
}

}  // namespace

void OpenBuffFile(PacketBuffer& b, ByteFile& file) {
  Trace("OpenBuffFile");
  if (!b.data || b.capacity != kPacketBufferSize) {
    b.data = Allocate(kPacketBufferSize);
    b.capacity = kPacketBufferSize;
  }
  b.file = &file;
  b.position = 0;
  b.count = 0;
  b.fileOffset = 0;
  b.markOffset = 0;
  b.lastBlock = false;
  b.endOfData = false;
  b.overLong = false;
}

void FreeBuff(PacketBuffer& b) {
  Trace("FreeBuff");
  b.data.reset();
  b.capacity = 0;
  b.position = 0;
  b.count = 0;
  b.file = nullptr;
}

void PutText(PacketBuffer& b, std::string_view text) {
  RequireOpen(b);
  // In a packet a NUL ends the message: one inside a text would cut it there
  // and make the peer read the rest as the next message header.
  size_t from = 0;
  for (size_t nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0', from)) {
    Append(b, text.data() + from, nul - from);
    from = nul + 1;
  }
  Append(b, text.data() + from, text.size() - from);
  WriteOutWhenFull(b);
}

void PutTextDecoded(PacketBuffer& b, std::string_view text, bool decode, const TranslationState& translation) {
  // A line without "=" decodes to itself.
  if (!decode || text.find('=') == std::string_view::npos) {
    PutText(b, text);
    return;
  }
  DecodeQuotedPrintable(text, &translation, &b.decoded);
  PutText(b, b.decoded);
}

std::string QuotedPrintableBytes(std::string_view text) {
  std::string decoded;
  DecodeQuotedPrintable(text, nullptr, &decoded);
  return decoded;
}

void PutLine(PacketBuffer& b, std::string_view text) {
  PutText(b, text);
  PutText(b, "\r");
}

void PutBytes(PacketBuffer& b, std::string_view bytes) {
  RequireOpen(b);
  Append(b, bytes.data(), bytes.size());
  WriteOutWhenFull(b);
}

void FinishBuffer(PacketBuffer& b) {
  RequireOpen(b);
  Append(b, "", 1);  // the message terminator
  WriteOut(b);
  // The block stays for the next message: a scan writes thousands, and
  // taking a block of this size each time costs the allocator a sweep of
  // its small free chunks.
  Trace("FreeBuff");
  b.position = 0;
  b.count = 0;
  b.file = nullptr;
}

void FillBuffer(PacketBuffer& b) {
  RequireOpen(b);
  uint64_t offset = 0;
  int rc = b.file->Position(&offset);
  if (rc != kDosOk) IoErrorStop(rc);
  b.fileOffset = offset;
  b.count = ReadFromFile(b, b.data.get(), b.capacity);
  b.position = 0;
  b.markOffset = offset;
  b.endOfText = false;
  b.endOfData = false;
  b.overLong = false;
  b.lastBlock = b.count != b.capacity;
}

void MarkBuffer(PacketBuffer& b) {
  b.markOffset = BufferFileOffset(b);
  b.endOfText = false;
}

void RewindToMark(PacketBuffer& b) {
  RequireOpen(b);
  SeekTo(b, b.markOffset);
  b.endOfText = false;
}

size_t ReadBlock(PacketBuffer& b, void* destination, size_t n) {
  RequireOpen(b);
  char* to = static_cast<char*>(destination);
  size_t have = 0;
  for (;;) {
    const size_t piece = std::min(n - have, b.count - b.position);
    std::memcpy(to + have, b.data.get() + b.position, piece);
    b.position += piece;
    have += piece;
    if (have == n || !Refill(b)) break;
  }
  std::memset(to + have, 0, n - have);
  if (have < n) b.endOfData = true;
  return have;
}

std::string ReadNulText(PacketBuffer& b) {
  RequireOpen(b);
  const uint64_t start = BufferFileOffset(b);
  uint64_t end = 0;
  const bool found = FindNul(b, &end);
  if (!found) b.endOfData = true;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(end - start, kTextMax));
  while (b.count - b.position < length && Refill(b)) {
  }
  std::string text(b.data.get() + b.position, std::min(length, b.count - b.position));
  SeekTo(b, found ? end + 1 : end);
  return text;
}

void ReadBodyLineInto(PacketBuffer& b, size_t rightMargin, std::string* out) {
  RequireOpen(b);
  std::string& line = *out;
  b.lineWrapped = false;
  // A text holds 255 bytes, so a margin of 255 cuts after 255 bytes.
  const size_t margin = std::min<size_t>(rightMargin, kTextMax - 1);
  size_t i = 0;
  size_t lastSpace = kNone;
  for (;;) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(b.data.get());
    i = b.position;
    lastSpace = kNone;
    const size_t wrapAt = b.position + margin + 1;
    // The first stop byte up to the wrap column, eight bytes at a time where
    // none of them stops the line (most bytes of most lines).
    const size_t limit = std::min(b.count, wrapAt + 1);
    uint64_t bits = 0;  // every byte passed over, or-ed: the 8-bit ones show
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor compares them at once.
    {
      const __m128i nul = _mm_setzero_si128();
      const __m128i cr = _mm_set1_epi8(13);
      const __m128i eof = _mm_set1_epi8(26);
      int high = 0;  // the top bits of the bytes passed over
      while (i + 16 <= limit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, eof));
        const int stopMask = _mm_movemask_epi8(stops);
        const int highMask = _mm_movemask_epi8(v);
        if (stopMask != 0) {
          const int before = __builtin_ctz(static_cast<unsigned>(stopMask));
          high |= highMask & ((1 << before) - 1);
          i += static_cast<size_t>(before);
          break;
        }
        high |= highMask;
        i += 16;
      }
      if (high != 0) bits |= 0x80;
    }
#endif
    while (i + 8 <= limit) {
      uint64_t word = 0;
      std::memcpy(&word, d + i, sizeof word);
      if (HasStopByte(word)) break;
      bits |= word;
      i += 8;
    }
    while (i < limit && !IsStopByte(d[i])) bits |= d[i++];
    if ((bits & 0x8080808080808080ull) != 0) b.eightBitSeen = true;
    if (i == wrapAt + 1) {
      // No stop byte by the margin: cut after the last space up to and at the
      // wrap column, or inside the word.
      i = wrapAt;
      for (size_t k = wrapAt + 1; k > b.position; --k) {
        if (d[k - 1] == ' ') {
          lastSpace = k - 1;
          break;
        }
      }
      if (lastSpace != kNone) i = lastSpace;
      b.lineWrapped = true;
    }
    if (i < b.count || !Refill(b)) break;
  }

  if (i >= b.count) {  // the data ends without a stop byte: the text ends here
    line.assign(b.data.get() + b.position, b.count - b.position);
    b.position = b.count;
    b.endOfText = true;
    b.endOfData = true;
    return;
  }
  line.assign(b.data.get() + b.position, i - b.position);
  if (b.lineWrapped && lastSpace == kNone) {
    b.position = i;  // cut inside a word: the next line starts with its rest
    return;
  }
  const char stop = b.data[i];
  b.position = i + 1;
  if (stop == 0) {
    // The NUL ends the text; the packet goes on right behind it.
    b.endOfText = true;
    return;
  }
  if (b.position >= b.count) Refill(b);
  if (b.position < b.count && b.data[b.position] == '\n') ++b.position;
}

std::string ReadBodyLine(PacketBuffer& b, size_t rightMargin) {
  std::string line;
  ReadBodyLineInto(b, rightMargin, &line);
  return line;
}

bool NulAhead(PacketBuffer& b) {
  RequireOpen(b);
  uint64_t at = 0;
  return FindNul(b, &at);
}

uint64_t BufferFileOffset(const PacketBuffer& b) {
  return b.fileOffset + b.position;
}

}  // namespace vorlix
