// Calls into the NetWare shell (bindery, connections, broadcasts).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

struct NetWareBuffers {
  std::array<uint8_t, 301> request{};   // NetWareRequest
  std::array<uint8_t, 1000> reply{};    // NetWareReply
  size_t replyOffset = 2;
  size_t requestLength = 2;    // bytes of the request built so far
  bool requestRefused = false;  // a field did not fit: the call is refused
};

// --- request building and reply reading (netware_buffers.cc), in the
// buffers of one call
// Clears the request and appends the subfunction.
void BeginRequest(NetWareBuffers& nw, uint8_t subfunction);
void AppendByte(NetWareBuffers& nw, uint8_t value);
void AppendWord(NetWareBuffers& nw, uint16_t value);  // high byte first
void AppendLong(NetWareBuffers& nw, uint32_t value);  // most significant byte first
// One length byte, then the characters; a text over 255 bytes is refused.
void AppendText(NetWareBuffers& nw, std::string_view text);
// Stores the length word, prepares the reply (room 1000) and calls the shell.
// A refused request is not sent: the completion code is then kRequestRefused.
uint8_t CallShell(NetWareBuffers& nw, uint8_t function);
inline constexpr uint8_t kRequestRefused = 0xFF;
// Readers from nw.replyOffset on; past the reply they give zeros.
uint8_t ReadByte(NetWareBuffers& nw);
uint16_t ReadWord(NetWareBuffers& nw);
uint32_t ReadLong(NetWareBuffers& nw);
// Bytes >= 32, at most `width`; the offset then advances by `width`.
std::string ReadText(NetWareBuffers& nw, size_t width);

// --- the calls (netware.cc)

uint8_t ConnectionNumber();
std::string GetServerName();
uint16_t ConnectionSlots();
struct ConnectionInfoResult {
  uint32_t objectId = 0;
  uint16_t objectType = 0;
  std::string objectName;  // kConnectionNameMax
  std::array<uint8_t, 7> loginTime{};
};
ConnectionInfoResult ConnectionInfo(uint8_t connection);
// lastId: in -1 (0xFFFFFFFF) or the identifier last found; out: the one found.
uint8_t ScanObject(uint16_t objectType, const std::string& searchName, uint32_t& lastId,
                   uint16_t* foundType = nullptr, std::string* foundName = nullptr);
uint8_t ObjectInSet(const std::string& objectName, uint16_t objectType, const std::string& propertyName,
                    const std::string& memberName, uint16_t memberType);
bool UserInGroup(const std::string& userName, const std::string& groupName);
std::string UserFullName(const std::string& userName);
// 255 when the call itself failed.
uint8_t SendMessageTo(uint8_t connection, const std::string& message);
void NotifyUser(const std::string& userName, const std::string& message);
std::string CanonicalPath(const std::string& path);

}  // namespace vorlix
