// The request and reply buffers shared by every shell call, and the byte
// layout of their fields (numbers big-endian, texts with a length byte).
#include <algorithm>

#include "base/limits.h"
#include "netware/netware.h"
#include "platform/platform.h"

namespace vorlix {

void BeginRequest(NetWareBuffers& nw, uint8_t subfunction) {
  nw.request.fill(0);
  nw.requestLength = 2;
  nw.requestRefused = false;
  AppendByte(nw, subfunction);
}

// A field that does not fit refuses the whole request: nothing is written
// past the buffer and the call is not made.
static bool Fits(NetWareBuffers& nw, size_t bytes) {
  if (nw.requestRefused || nw.requestLength + bytes > nw.request.size()) {
    nw.requestRefused = true;
    return false;
  }
  return true;
}

void AppendByte(NetWareBuffers& nw, uint8_t value) {
  if (!Fits(nw, 1)) return;
  nw.request[nw.requestLength++] = value;
}

void AppendWord(NetWareBuffers& nw, uint16_t value) {
  if (!Fits(nw, 2)) return;
  AppendByte(nw, static_cast<uint8_t>(value >> 8));
  AppendByte(nw, static_cast<uint8_t>(value));
}

void AppendLong(NetWareBuffers& nw, uint32_t value) {
  if (!Fits(nw, 4)) return;
  AppendWord(nw, static_cast<uint16_t>(value >> 16));
  AppendWord(nw, static_cast<uint16_t>(value));
}

void AppendText(NetWareBuffers& nw, std::string_view text) {
  if (text.size() > 255) {
    nw.requestRefused = true;
    return;
  }
  if (!Fits(nw, 1 + text.size())) return;
  AppendByte(nw, static_cast<uint8_t>(text.size()));
  std::copy(text.begin(), text.end(), nw.request.begin() + static_cast<std::ptrdiff_t>(nw.requestLength));
  nw.requestLength += text.size();
}

uint8_t CallShell(NetWareBuffers& nw, uint8_t function) {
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

uint8_t ReadByte(NetWareBuffers& nw) {
  if (nw.replyOffset >= nw.reply.size()) return 0;
  return nw.reply[nw.replyOffset++];
}

uint16_t ReadWord(NetWareBuffers& nw) {
  const uint16_t high = ReadByte(nw);
  return static_cast<uint16_t>(high << 8 | ReadByte(nw));
}

uint32_t ReadLong(NetWareBuffers& nw) {
  const uint32_t high = ReadWord(nw);
  return high << 16 | ReadWord(nw);
}

std::string ReadText(NetWareBuffers& nw, size_t width) {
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
