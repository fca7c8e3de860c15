// The values of a run: filled during start-up, read by the jobs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/limits.h"

namespace vorlix {

// Indexes into RunState::headerNames.
enum HeaderName : int {
  kHdrSubject,
  kHdrFrom,
  kHdrXMailer,
  kHdrDate,
  kHdrTo,
  kHdrMimeVersion,
  kHdrContentType,
  kHdrContentTransferEncoding,
  kHdrNewsgroups,
  kHdrReceived,
  kHeaderNameCount
};

// What the command line asked for.
struct Options {
  bool toss = false;
  bool scan = false;
  bool netmail = false;
  bool check = false;  // C: the configuration checked
  std::string netmailFile;                                  // kNetmailFileMax, case as typed
  bool diagnostics = false;                                 // X
  bool trace = false;                                       // Y
  bool waitAtEnd = false;                                   // W
  std::array<bool, kIllegalOptionPositions + 1> illegal{};  // index = position 1..20
  std::vector<int> illegalLater;                            // positions 21 and later that are no option
};

struct RunState {
  std::string programDirectory;  // with trailing "\" or "/", kProgramDirectoryMax
  std::string noticeboardRoot;   // kNoticeboardRootMax
  bool netWarePresent = false;
  std::string fileServerName;  // kFileServerNameMax
  uint16_t countryCode = 1;
  std::string keyboardLayout;  // kKeyboardLayoutMax
  int langVersion = 1;
  std::array<std::string, kHeaderNameCount> headerNames;  // upper-cased
  bool noticeboardsMissing = true;
  bool gatewayInUse = false;
  uint16_t renamingCount = 0;
  uint16_t activeCodePage = 437;  // recorded at the utilities' start
  Options options;
  int argc = 0;
  char** argv = nullptr;
};


}  // namespace vorlix
