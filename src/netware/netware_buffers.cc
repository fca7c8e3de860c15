// The request and reply buffers shared by every shell call, and the byte
// layout of their fields (numbers big-endian, texts with a length byte).
#include <algorithm>

#include "base/limits.h"
#include "netware/netware.h"
#include "platform/platform.h"

namespace vorlix {

NetWareBuffers& NetWare() {
  static NetWareBuffers buffers;
  return buffers;
}

void ResetNetWare() { NetWare() = NetWareBuffers{}; }

void BeginRequest(uint8_t subfunction) {
  NetWareBuffers& nw = NetWare();
  nw.request.fill(0);
  nw.requestLength = 2;
  nw.requestRefused = false;
  AppendByte(subfunction);
}

// A field that does not fit refuses the whole request: nothing is written
// past the buffer and the call is not made.
static bool Fits(size_t bytes) {
  NetWareBuffers& nw = NetWare();
  if (nw.requestRefused || nw.requestLength + bytes > nw.request.size()) {
    nw.requestRefused = true;
    return false;
  }
  return true;
}

void AppendByte(uint8_t value) {
  if (!Fits(1)) return;
  NetWareBuffers& nw = NetWare();
  nw.request[nw.requestLength++] = value;
}

void AppendWord(uint16_t value) {
  if (!Fits(2)) return;
  AppendByte(static_cast<uint8_t>(value >> 8));
  AppendByte(static_cast<uint8_t>(value));
}

void AppendLong(uint32_t value) {
  if (!Fits(4)) return;
  AppendWord(static_cast<uint16_t>(value >> 16));
  AppendWord(static_cast<uint16_t>(value));
}

void AppendText(std::string_view text) {
  NetWareBuffers& nw = NetWare();
  if (text.size() > 255) {
    nw.requestRefused = true;
    return;
  }
  if (!Fits(1 + text.size())) return;
  AppendByte(static_cast<uint8_t>(text.size()));
  std::copy(text.begin(), text.end(), nw.request.begin() + static_cast<std::ptrdiff_t>(nw.requestLength));
  nw.requestLength += text.size();
}

uint8_t CallShell(uint8_t function) {
  NetWareBuffers& nw = NetWare();
  const size_t rest = nw.requestLength - 2;
  nw.request[0] = static_cast<uint8_t>(rest);
  nw.request[1] = static_cast<uint8_t>(rest >> 8);
  nw.reply.fill(0);
  nw.reply[0] = static_cast<uint8_t>(kNetWareReplySize);
  nw.reply[1] = static_cast<uint8_t>(kNetWareReplySize >> 8);
  nw.replyOffset = 2;
  if (nw.requestRefused) return kRequestRefused;
  return Os().shell().Call(function, nw.request, nw.reply);
}

uint8_t ReadByte() {
  NetWareBuffers& nw = NetWare();
  if (nw.replyOffset >= nw.reply.size()) return 0;
  return nw.reply[nw.replyOffset++];
}

uint16_t ReadWord() {
  const uint16_t high = ReadByte();
  return static_cast<uint16_t>(high << 8 | ReadByte());
}

uint32_t ReadLong() {
  const uint32_t high = ReadWord();
  return high << 16 | ReadWord();
}

std::string ReadText(size_t width) {
  NetWareBuffers& nw = NetWare();
  std::string text;
  for (size_t i = 0; i < width && nw.replyOffset + i < nw.reply.size(); ++i) {
    const uint8_t c = nw.reply[nw.replyOffset + i];
    if (c < 32) break;
    text.push_back(static_cast<char>(c));
  }
  nw.replyOffset = std::min(nw.replyOffset + width, nw.reply.size());
  return text;
}

}  // namespace vorlix
