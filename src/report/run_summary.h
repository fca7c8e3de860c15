// The summary lines at the end of TOSS and SCAN: what was done, per area.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorlix {

// Messages counted by where they went.
struct MessageTally {
  std::map<std::string, uint32_t> perArea;  // echomail, by area tag
  uint32_t badBoard = 0;                    // echomail of areas without a board
  uint32_t netmail = 0;
  uint32_t Total() const;
  void Add(const MessageTally& other);
};

struct TossSummary {
  uint32_t packets = 0;   // tossed to their end
  uint32_t setAside = 0;  // of those, renamed .bad (their whole messages filed)
  uint32_t kept = 0;      // refused or kept whole for a later run
  uint32_t duplicates = 0;  // messages tossed before (not filed, or filed in the duplicate board)
  MessageTally filed;
};

// "Tossed: ..." and a line per area; nothing when no packet was looked at.
std::vector<std::string> TossSummaryLines(const TossSummary& summary);
// "Sent: ..." and a line per area; nothing when nothing was sent.
std::vector<std::string> ScanSummaryLines(const MessageTally& sent, uint32_t packets);
// The lines on the console and in the log.
void ShowSummary(const std::vector<std::string>& lines);

}  // namespace vorlix
