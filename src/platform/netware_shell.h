// The simulated NetWare shell: a workstation attached to the file server that
// a bindery file describes (platform.md section 11). Created by
// host::LoadNetWareShell, answered by host::NetWareShellCall; the owner
// deletes it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/host_tables.h"

namespace vorlix::host {

inline constexpr uint16_t kBinderyUser = 1;
inline constexpr uint16_t kBinderyGroup = 2;

// NetWare completion codes the shell answers with.
inline constexpr uint8_t kNwNoSuchSegment = 0xEC;
inline constexpr uint8_t kNwNotMember = 0xEA;
inline constexpr uint8_t kNwNoSuchProperty = 0xFB;
inline constexpr uint8_t kNwNoSuchObject = 0xFC;
inline constexpr uint8_t kNwBadConnection = 0xFD;
inline constexpr uint8_t kNwFailure = 0xFF;

class NetWareShell {
 public:
  struct BinderyObject {
    uint32_t id = 0;
    uint16_t type = 0;
    std::string name;            // upper case, kBinderyNameMax
    bool hasIdentification = false;
    std::string identification;  // kPropertySegmentSize
    std::vector<std::string> groups;  // upper-case group names
  };

  std::string file;  // the bindery file, for messages
  std::string serverName;  // kBinderyNameMax
  uint8_t version = 3;
  uint16_t maxConnections = 250;
  uint16_t peakConnections = 0;
  uint8_t me = 1;
  std::vector<BinderyObject> objects;     // in file order
  std::map<uint8_t, size_t> logins;       // connection -> index into objects
  std::string broadcastsPath;             // host path; "" = broadcasts go nowhere
  FileSystem* files = nullptr;            // where the broadcasts file is written
  uint8_t loginTime[7] = {};              // year % 100, month, day, hour, minute, second, weekday

  // The last call received, for tests: function and the request bytes (the
  // length word and the rest it announces).
  uint8_t lastFunction = 0;
  std::vector<uint8_t> lastRequest;
};

// Parses bindery text; false with *error = the reason and *line = its line.
bool ParseBindery(const std::string& text, NetWareShell* shell, std::string* error, int* line);

}  // namespace vorlix::host
