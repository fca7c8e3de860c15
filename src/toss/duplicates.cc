// The duplicate record: one line per message, "KKKKKKKKKKKKKKKK DDDD CC"
// (key, day, check of the two), appended per packet. A line cut by a stop
// fails its check and is passed over; the record is written anew (pruned by
// age and count) when a run first loads it and finds something to drop.
#include "toss/duplicates.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "nls/nls.h"
#include "config/config.h"
#include "durable/commit_record.h"
#include "platform/platform.h"
#include "report/output.h"
#include "toss/incoming.h"
#include "toss/packet_commit.h"
#include "toss/toss_context.h"

namespace vorlix {

namespace {

constexpr size_t kLineBytes = 16 + 1 + 8 + 1 + 2 + 1;

std::string EntryLine(uint64_t key, uint32_t day) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llx %08x", static_cast<unsigned long long>(key), day);
  const uint8_t check = static_cast<uint8_t>(Fnv1a(text, 25));
  char line[48];
  std::snprintf(line, sizeof line, "%s %02x\n", text, check);
  return line;
}

bool ParseLine(const std::string& line, uint64_t* key, uint32_t* day) {
  if (line.size() + 1 != kLineBytes) return false;
  unsigned long long k = 0;
  unsigned d = 0, c = 0;
  if (std::sscanf(line.c_str(), "%16llx %8x %2x", &k, &d, &c) != 3) return false;
  if (static_cast<uint8_t>(Fnv1a(line.data(), 25)) != c) return false;
  *key = k;
  *day = d;
  return true;
}

std::string RecordPath(const TossContext& t) {
  const std::string toss = TossRecordPath(t);
  if (toss.empty()) return "";
  return toss.substr(0, toss.size() - std::string(kTossRecordName).size()) + kDuplicateRecordName;
}

bool ReadRecord(const std::string& path, std::string* bytes) {
  std::unique_ptr<ByteFile> file;
  if (Os().files().Open(path, OpenMode::kRead, &file) != kDosOk) return false;
  char block[65536];
  size_t got = 0;
  bool ok = true;
  do {
    if (file->Read(block, sizeof block, &got) != kDosOk) {
      ok = false;
      break;
    }
    bytes->append(block, got);
  } while (got == sizeof block);
  (void)file->Close();  // read only
  return ok;
}

// The record written anew from `seen`: under NAME$, synced, then in place of the old one.
void Rewrite(DuplicateState& d) {
  std::vector<std::pair<uint32_t, uint64_t>> entries;
  for (const auto& [key, day] : d.seen) entries.push_back({day, key});
  std::sort(entries.begin(), entries.end());
  std::string bytes;
  for (const auto& [day, key] : entries) bytes += EntryLine(key, day);
  const std::string fresh = d.path + "$";
  (void)Os().files().Remove(fresh);  // a leftover of a stopped rewrite
  std::unique_ptr<ByteFile> file;
  if (Os().files().Open(fresh, OpenMode::kCreateNew, &file) != kDosOk) return;
  bool ok = file->Write(bytes.data(), bytes.size()) == kDosOk && file->Sync() == kDosOk;
  ok = file->Close() == kDosOk && ok;
  if (!ok) {
    (void)Os().files().Remove(fresh);  // the old record stands
    return;
  }
  // Renames never replace: the old record goes first; a stop in between
  // leaves NAME$, which the next load takes.
  (void)Os().files().Remove(d.path);
  (void)Os().files().Rename(fresh, d.path);
}

void Load(TossContext& t) {
  DuplicateState& d = t.toss.duplicates;
  if (d.loaded) return;
  d.loaded = true;
  const DateTime now = Os().host().Now();
  d.today = DayNumber(now.year, now.month, now.day);
  d.path = RecordPath(t);
  if (d.path.empty()) return;
  std::string bytes;
  bool fromFresh = false;
  if (!ReadRecord(d.path, &bytes)) {
    bytes.clear();
    fromFresh = ReadRecord(d.path + "$", &bytes);
  }
  const uint32_t days = t.config.duplicateDays;
  bool drop = fromFresh;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    uint64_t key = 0;
    uint32_t day = 0;
    if (ParseLine(bytes.substr(start, end - start), &key, &day) && day + days >= d.today && day <= d.today) {
      uint32_t& kept = d.seen[key];
      kept = std::max(kept, day);
    } else {
      drop = true;
    }
    start = end + 1;
  }
  if (d.seen.size() > kDuplicateEntriesMax) {
    std::vector<std::pair<uint32_t, uint64_t>> entries;
    for (const auto& [key, day] : d.seen) entries.push_back({day, key});
    std::sort(entries.begin(), entries.end());
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kDuplicateEntriesMax));
    d.seen.clear();
    for (const auto& [day, key] : entries) d.seen[key] = day;
    drop = true;
  }
  if (drop) Rewrite(d);
}

}  // namespace

uint32_t DayNumber(uint16_t year, uint16_t month, uint16_t day) {
  // Days from the civil date (proleptic Gregorian), counted from 1 Jan 1980.
  const int y = static_cast<int>(year) - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int m = static_cast<int>(month);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<int>(day) - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 723120;  // 1 Jan 1980
  return days < 0 ? 0 : static_cast<uint32_t>(days);
}

uint64_t DuplicateKey(const std::string& areaTag, const std::string& msgid, const IncomingMessage& message) {
  // Echomail and netmail keys never meet: the area is part of both.
  std::string text = UpperText(areaTag) + '\0';
  if (!msgid.empty()) {
    text += "M";
    text += Trim(msgid);
  } else {
    text += "H" + message.fromName + '\0' + message.messageDateText + '\0' + message.subject;
  }
  return Fnv1a(text.data(), text.size());
}

bool SeenBefore(TossContext& t, uint64_t key) {
  Load(t);
  DuplicateState& d = t.toss.duplicates;
  if (d.seen.count(key) != 0 || std::find(d.packetKeys.begin(), d.packetKeys.end(), key) != d.packetKeys.end()) {
    ++d.packetDuplicates;
    return true;
  }
  d.packetKeys.push_back(key);
  return false;
}

bool FinishPacketDuplicates(TossContext& t, bool filed) {
  DuplicateState& d = t.toss.duplicates;
  std::vector<uint64_t> keys;
  keys.swap(d.packetKeys);
  d.packetDuplicates = 0;
  if (!filed || keys.empty()) return true;
  for (uint64_t key : keys) d.seen[key] = d.today;
  if (d.path.empty()) return true;
  std::string bytes;
  for (uint64_t key : keys) bytes += EntryLine(key, d.today);
  std::unique_ptr<ByteFile> file;
  DosError rc = Os().files().Open(d.path, OpenMode::kAppend, &file);
  bool created = false;
  if (rc == kDosFileNotFound) {
    rc = Os().files().Open(d.path, OpenMode::kCreateNew, &file);
    created = true;
  }
  bool ok = rc == kDosOk && file->Write(bytes.data(), bytes.size()) == kDosOk && file->Sync() == kDosOk;
  if (rc == kDosOk) ok = file->Close() == kDosOk && ok;
  if (ok && created) {
    std::string dir = d.path.substr(0, d.path.find_last_of("\\/") == std::string::npos ? 0 : d.path.find_last_of("\\/"));
    if (!dir.empty()) ok = Os().files().SyncDirectory(dir) == kDosOk;
  }
  if (!ok) {
    const std::string line = "+++ Duplicate record " + d.path + " cannot be written: a resend of these messages is filed again";
    ReportError(line);
    if (LogOpen()) WriteLogLine(line);
  }
  return ok;
}

}  // namespace vorlix
