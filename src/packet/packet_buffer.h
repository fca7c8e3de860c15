// The packet buffer: packets are read and written through one large block of
// memory instead of byte-wise file calls. One direction at a time; the caller
// opens and closes the file, the buffer only moves bytes. A buffer belongs to
// the one that reads or writes with it (the packet reader, the outbound
// packet), and every call names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nls/translate.h"
#include "platform/platform.h"

namespace vorlix {

struct PacketBuffer {
  std::unique_ptr<char[]> data;  // from OpenBuffFile to FreeBuff (FinishBuffer keeps it)
  size_t capacity = 0;           // kPacketBufferSize; a longer body slides through it and is read again
  size_t position = 0;           // next byte to write (output) or to read (input)
  size_t count = 0;              // input: valid bytes in data
  uint64_t fileOffset = 0;       // input: file offset of data[0]
  uint64_t markOffset = 0;       // input: file offset of the marked byte; kPackedMessageMax counts from it
  bool endOfText = false;        // the last body line ended at a NUL (or at the data's end)
  bool lastBlock = false;        // the file's end is in the buffer
  bool lineWrapped = false;      // the last body line was cut at the right margin
  bool eightBitSeen = false;     // a scanned body line held a byte above 127; cleared by the caller
  bool endOfData = false;        // a read met the end of the file's data; sticky until FillBuffer
  bool overLong = false;         // a NUL was looked for past kPackedMessageMax from the mark; sticky until FillBuffer
  ByteFile* file = nullptr;      // the packet file
  std::string decoded;           // PutTextDecoded's line, kept for the next one
};

// --- both sides
// Trace "OpenBuffFile"; allocates the buffer for `file`; position and mark 0.
void OpenBuffFile(PacketBuffer& b, ByteFile& file);
// Trace "FreeBuff"; releases the buffer without writing anything.
void FreeBuff(PacketBuffer& b);

// --- output side. A failing or short write is an input/output error stop.
// NUL bytes of a text are left out: in a packet only the terminator is one.
void PutText(PacketBuffer& b, std::string_view text);
// decode: quoted-printable; "=XX" (either case) becomes one byte (translated
// by the translation's charset table from 128 on), a final "=" (soft line
// break) nothing, any other "=" stays.
void PutTextDecoded(PacketBuffer& b, std::string_view text, bool decode, const TranslationState& translation);
// Quoted-printable decoded as PutTextDecoded does it, the bytes untranslated.
std::string QuotedPrintableBytes(std::string_view text);
// text, then one CR.
void PutLine(PacketBuffer& b, std::string_view text);
// The bytes as they are, NULs included (a packed message header ahead of its body).
void PutBytes(PacketBuffer& b, std::string_view bytes);
// One NUL, writes what is pending, traces "FreeBuff" and lets go of the
// file; the block stays for the next OpenBuffFile.
void FinishBuffer(PacketBuffer& b);

// --- input side. Read or seek failures are input/output error stops. Bytes
// beyond the file's data read as zero bytes and set endOfData.
void FillBuffer(PacketBuffer& b);
void MarkBuffer(PacketBuffer& b);
void RewindToMark(PacketBuffer& b);
// Copies n bytes to `destination`; returns how many came from the file (the
// rest are zero bytes).
size_t ReadBlock(PacketBuffer& b, void* destination, size_t n);
// The bytes up to the next NUL (at most the first kTextMax of them); moves
// past the NUL. Without a NUL before the data's end: what is left.
std::string ReadNulText(PacketBuffer& b);
// The next body line: ends at CR, NUL or ^Z (one LF after CR or ^Z is
// skipped), or is cut at the right margin, at its last space when it has one.
std::string ReadBodyLine(PacketBuffer& b, size_t rightMargin);
// The same into *line, whose storage is reused from line to line.
void ReadBodyLineInto(PacketBuffer& b, size_t rightMargin, std::string* line);
// True when a NUL lies at or after the position within the file's data; the
// position does not move (the buffer may be refilled, or read again from it).
bool NulAhead(PacketBuffer& b);
// File offset of the next byte to read.
uint64_t BufferFileOffset(const PacketBuffer& b);

}  // namespace vorlix
