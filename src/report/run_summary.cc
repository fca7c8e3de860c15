#include "report/run_summary.h"

#include "base/text_utils.h"
#include "report/output.h"

namespace vorlix {

namespace {

std::string Count(uint32_t n, const char* one, const char* many) {
  return NumberText(n) + " " + (n == 1 ? one : many);
}

// One line per area, the count right-aligned in seven columns.
void AreaLines(const MessageTally& tally, std::vector<std::string>* lines) {
  auto line = [lines](uint32_t n, const std::string& what) {
    std::string number = NumberText(n);
    if (number.size() < 7) number.insert(0, 7 - number.size(), ' ');
    lines->push_back(number + " " + what);
  };
  for (const auto& [tag, n] : tally.perArea) line(n, tag);
  if (tally.badBoard > 0) line(tally.badBoard, "(board for bad messages)");
  if (tally.netmail > 0) line(tally.netmail, "(netmail)");
}

}  // namespace

uint32_t MessageTally::Total() const {
  uint32_t total = badBoard + netmail;
  for (const auto& [tag, n] : perArea) total += n;
  return total;
}

void MessageTally::Add(const MessageTally& other) {
  for (const auto& [tag, n] : other.perArea) perArea[tag] += n;
  badBoard += other.badBoard;
  netmail += other.netmail;
}

std::vector<std::string> TossSummaryLines(const TossSummary& s) {
  std::vector<std::string> lines;
  if (s.packets + s.kept == 0) return lines;
  std::string head = "Tossed: " + Count(s.packets, "packet", "packets");
  if (s.setAside > 0) head += " (" + NumberText(s.setAside) + " set aside)";
  if (s.kept > 0) head += ", " + Count(s.kept, "packet", "packets") + " kept";
  head += "; " + Count(s.filed.Total(), "message", "messages") + " filed";
  if (s.duplicates > 0) head += ", " + Count(s.duplicates, "duplicate", "duplicates");
  lines.push_back(head);
  AreaLines(s.filed, &lines);
  return lines;
}

std::vector<std::string> ScanSummaryLines(const MessageTally& sent, uint32_t packets) {
  std::vector<std::string> lines;
  if (sent.Total() == 0) return lines;
  lines.push_back("Sent: " + Count(sent.Total(), "message", "messages") + " in " +
                  Count(packets, "packet", "packets"));
  AreaLines(sent, &lines);
  return lines;
}

void ShowSummary(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    WriteOutputLine(line);
    if (LogOpen()) WriteLogLine(line);
  }
  if (!lines.empty()) {
    FlushOutput();
    if (LogOpen()) FlushLog();
  }
}

}  // namespace vorlix
