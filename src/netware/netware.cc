// The NetWare shell calls: file server, connections, bindery, broadcasts.
// Failures are completion codes; no call shows a message.
#include "netware/netware.h"

#include <algorithm>

#include "base/limits.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

constexpr uint8_t kBindery = 0xE3;
constexpr uint8_t kMessages = 0xE1;
constexpr uint8_t kGetConnectionNumber = 0xDC;
constexpr uint8_t kCanonicalPathFunction = 0x60;

constexpr uint8_t kGetFileServerInformation = 0x11;
constexpr uint8_t kGetConnectionInformation = 0x16;
constexpr uint8_t kScanBinderyObject = 0x37;
constexpr uint8_t kReadPropertyValue = 0x3D;
constexpr uint8_t kIsBinderyObjectInSet = 0x43;
constexpr uint8_t kSendBroadcastMessage = 0x00;

// Reply offsets of Get File Server Information and Get Connection Information.
constexpr size_t kVersionOffset = 50;
constexpr size_t kMaxConnectionsOffset = 52;
constexpr size_t kPeakConnectionsOffset = 61;
constexpr size_t kLoginTimeOffset = 56;

constexpr uint16_t kUserType = 1;
constexpr uint16_t kGroupType = 2;
constexpr size_t kCanonicalReplyWidth = 128;

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

uint8_t ConnectionNumber() {
  NetWareBuffers nw;
  return Os().shell().Call(kGetConnectionNumber, nw.request, nw.reply);
}

std::string GetServerName() {
  NetWareBuffers nw;
  BeginRequest(nw, kGetFileServerInformation);
  if (CallShell(nw, kBindery) != 0) return std::string();
  return ReadText(nw, kServerNameMax);
}

uint16_t ConnectionSlots() {
  NetWareBuffers nw;
  BeginRequest(nw, kGetFileServerInformation);
  CallShell(nw, kBindery);
  nw.replyOffset = kVersionOffset;
  const uint8_t version = ReadByte(nw);
  nw.replyOffset = version == 4 ? kMaxConnectionsOffset : kPeakConnectionsOffset;
  return ReadWord(nw);
}

ConnectionInfoResult ConnectionInfo(uint8_t connection) {
  NetWareBuffers nw;
  BeginRequest(nw, kGetConnectionInformation);
  AppendByte(nw, connection);
  CallShell(nw, kBindery);
  ConnectionInfoResult info;
  info.objectId = ReadLong(nw);
  info.objectType = ReadWord(nw);
  info.objectName = ReadText(nw, kConnectionNameMax);
  nw.replyOffset = kLoginTimeOffset;
  for (uint8_t& b : info.loginTime) b = ReadByte(nw);
  return info;
}

uint8_t ScanObject(uint16_t objectType, const std::string& searchName, uint32_t& lastId,
                   uint16_t* foundType, std::string* foundName) {
  NetWareBuffers nw;
  BeginRequest(nw, kScanBinderyObject);
  AppendLong(nw, lastId);
  AppendWord(nw, objectType);
  AppendText(nw, searchName);
  const uint8_t code = CallShell(nw, kBindery);
  if (code != 0) return code;
  lastId = ReadLong(nw);
  const uint16_t type = ReadWord(nw);
  std::string name = ReadText(nw, kObjectNameMax);
  if (foundType != nullptr) *foundType = type;
  if (foundName != nullptr) *foundName = name;
  return code;
}

uint8_t ObjectInSet(const std::string& objectName, uint16_t objectType, const std::string& propertyName,
                    const std::string& memberName, uint16_t memberType) {
  NetWareBuffers nw;
  BeginRequest(nw, kIsBinderyObjectInSet);
  AppendWord(nw, objectType);
  AppendText(nw, objectName);
  AppendText(nw, propertyName);
  AppendWord(nw, memberType);
  AppendText(nw, memberName);
  return CallShell(nw, kBindery);
}

bool UserInGroup(const std::string& userName, const std::string& groupName) {
  return ObjectInSet(userName, kUserType, "GROUPS_I'M_IN", groupName, kGroupType) == 0;
}

std::string UserFullName(const std::string& userName) {
  NetWareBuffers nw;
  BeginRequest(nw, kReadPropertyValue);
  AppendWord(nw, kUserType);
  AppendText(nw, TrimRight(userName));
  AppendByte(nw, 1);
  AppendText(nw, "IDENTIFICATION");
  if (CallShell(nw, kBindery) != 0) return std::string();
  const auto first = nw.reply.begin() + 2;
  const auto last = first + static_cast<std::ptrdiff_t>(std::min(kFullNameMax, kPropertySegmentSize));
  return std::string(first, std::find(first, last, 0));
}

uint8_t SendMessageTo(uint8_t connection, const std::string& message) {
  NetWareBuffers nw;
  BeginRequest(nw, kSendBroadcastMessage);
  AppendByte(nw, 1);
  AppendByte(nw, connection);
  AppendText(nw, TrimRight(message));
  if (CallShell(nw, kMessages) != 0) return 255;
  ReadByte(nw);  // the connection count
  return ReadByte(nw);
}

void NotifyUser(const std::string& userName, const std::string& message) {
  const std::string user = AsciiUpper(Trim(userName));
  const unsigned slots = ConnectionSlots() & 0xFFu;
  for (unsigned j = 1; j <= slots; ++j) {
    const ConnectionInfoResult info = ConnectionInfo(static_cast<uint8_t>(j));
    WriteOutputLine(std::to_string(j) + "  " + info.objectName);
    // A connection nobody uses has an empty name: an empty user name is no one.
    if (!user.empty() && info.objectName == user) SendMessageTo(static_cast<uint8_t>(j), message);
  }
}

std::string CanonicalPath(const std::string& path) {
  NetWareBuffers nw;
  nw.request.fill(0);
  const std::string text = Cut(path, kPathMax);
  std::copy(text.begin(), text.end(), nw.request.begin());
  // Cleared so that a path DOS rejects gives the empty text, not stale bytes.
  nw.reply.fill(0);
  Os().shell().Call(kCanonicalPathFunction, nw.request, nw.reply);
  nw.replyOffset = 0;
  return Cut(ReadText(nw, kCanonicalReplyWidth), kCanonicalPathMax);
}

}  // namespace vorlix
