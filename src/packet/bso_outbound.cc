// The flow file of a binkley-style outbound, appended to under its busy flag.
#include "packet/bso_outbound.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vorlix {

namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

// The letters a mailer puts before a path in a flow file ("~": sent).
bool IsFlowPrefix(char c) { return c == '^' || c == '#' || c == '~' || c == '-' || c == '!' || c == '@'; }

bool LineNames(std::string line, const std::string& hostPath) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (!line.empty() && IsFlowPrefix(line.front())) line.erase(0, 1);
  return line == hostPath;
}

// Whether a line of the flow file names the packet; *endsLine is false when
// its last line lacks its end.
int FlowNames(const std::string& flowPath, const std::string& hostPath, bool* named, bool* endsLine) {
  *named = false;
  *endsLine = true;
  std::unique_ptr<ByteFile> file;
  int rc = Os().files().Open(flowPath, OpenMode::kRead, &file);
  if (rc == kDosFileNotFound) return kDosOk;
  if (rc != kDosOk) return rc;
  std::string line;
  char block[4096];
  size_t got = 0;
  do {
    rc = file->Read(block, sizeof block, &got);
    if (rc != kDosOk) break;
    for (size_t i = 0; i < got; ++i) {
      if (block[i] == '\n') {
        if (LineNames(line, hostPath)) *named = true;
        line.clear();
      } else if (line.size() < 4096) {
        line.push_back(block[i]);
      }
    }
  } while (got == sizeof block);
  (void)file->Close();
  if (rc != kDosOk) return rc;
  if (!line.empty()) {
    *endsLine = false;
    if (LineNames(line, hostPath)) *named = true;
  }
  return kDosOk;
}

int AppendLine(const FlowTarget& target, const std::string& text) {
  std::unique_ptr<ByteFile> file;
  bool created = false;
  int rc = Os().files().Open(target.flowPath, OpenMode::kAppend, &file);
  if (rc == kDosFileNotFound) {
    rc = Os().files().Open(target.flowPath, OpenMode::kCreateNew, &file);
    created = rc == kDosOk;
  }
  if (rc != kDosOk) return rc;
  rc = file->Write(text.data(), text.size());
  if (rc == kDosOk) rc = file->Sync();
  const int closed = file->Close();
  if (rc == kDosOk) rc = closed;
  if (rc == kDosOk && created) rc = Os().files().SyncDirectory(target.directory);
  return rc;
}

// The busy flag, created exclusively; kDosFileExists while another holds it.
int TakeBusyFlag(const std::string& path) {
  std::unique_ptr<ByteFile> file;
  const int rc = Os().files().Open(path, OpenMode::kCreateNew, &file);
  if (rc == kDosOk) (void)file->Close();
  return rc;
}

}  // namespace

FlowTarget BsoFlowTarget(const std::string& outboundDirectory, uint16_t ownZone, const FidoAddress& to,
                         char flavour) {
  FlowTarget t;
  // "OUT\" names the same directory as "OUT"; another zone's is "OUT.001".
  std::string base = outboundDirectory;
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/') && base[base.size() - 2] != ':') {
    base.pop_back();
  }
  t.zoneDirectory = base;
  if (to.zone != 0 && to.zone != ownZone) t.zoneDirectory += "." + Hex(to.zone, 3);
  t.directory = t.zoneDirectory;
  std::string name = Hex(to.net, 4) + Hex(to.node, 4);
  if (to.point != 0) {
    t.directory += "\\" + name + ".pnt";
    name = Hex(to.point, 8);
  }
  t.flowPath = t.directory + "\\" + name + "." + flavour + "lo";
  t.busyPath = t.directory + "\\" + name + ".bsy";
  return t;
}

HandOver HandPacketToFlow(const FlowTarget& target, const std::string& packetPath, uint32_t waitSeconds,
                          int* error) {
  *error = kDosOk;
  uint8_t attributes = 0;
  int rc = Os().files().GetAttributes(packetPath, &attributes);
  if (rc == kDosFileNotFound) return HandOver::kDone;  // the mailer sent it and deleted it
  if (rc != kDosOk) {
    *error = rc;
    return HandOver::kError;
  }
  const std::string hostPath = Os().files().CanonicalPath(packetPath);
  if (hostPath.empty()) {
    *error = kDosPathNotFound;
    return HandOver::kError;
  }
  // The zone's and the point's directories are made on first use, as mailers do.
  for (const std::string& d : {target.zoneDirectory, target.directory}) {
    rc = Os().files().MakeDirectory(d);
    if (rc != kDosOk && rc != kDosFileExists && rc != kDosAccessDenied) {
      *error = rc;
      return HandOver::kError;
    }
  }
  for (uint32_t waited = 0;; ++waited) {
    rc = TakeBusyFlag(target.busyPath);
    if (rc == kDosOk) break;
    if (rc != kDosFileExists && rc != kDosAccessDenied) {
      *error = rc;
      return HandOver::kError;
    }
    if (waited >= waitSeconds) return HandOver::kBusy;
    Os().host().Sleep(1000);
  }
  bool named = false;
  bool endsLine = true;
  rc = FlowNames(target.flowPath, hostPath, &named, &endsLine);
  if (rc == kDosOk && !named) rc = AppendLine(target, std::string(endsLine ? "" : "\n") + "^" + hostPath + "\n");
  (void)Os().files().Remove(target.busyPath);
  if (rc != kDosOk) {
    *error = rc;
    return HandOver::kError;
  }
  return HandOver::kDone;
}

}  // namespace vorlix
