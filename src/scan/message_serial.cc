// The MSGID serial counter: blocks of serials taken from a counter file under
// a lock, never below the clock.
#include "scan/message_serial.h"

#include <memory>
#include <vector>

#include "report/output.h"
#include "base/run_state.h"
#include "base/limits.h"
#include "base/hex_text.h"

namespace vorlix {

namespace {

// A run with a message or two takes a small block; a night's scan of many
// thousands takes blocks eight times bigger each time, so the counter (a
// sync each time) is written about five times for ten thousand messages. A
// run wastes at most what is left of its last block: the serials still run
// far behind the clock's growth for any real traffic.
constexpr uint32_t kFirstBlock = 16;
constexpr uint32_t kBlockGrowth = 8;
constexpr uint32_t kLargestBlock = 65536;
// How long a run waits for a lock that another run holds, at most.
constexpr uint64_t kSerialLockWaitSeconds = 30;
// Bound on the looks at a lock held by another run (on top of the time).
constexpr uint32_t kLockLooksMax = 1000000;
constexpr uint64_t kSerialTop = 0xFFFFFFFFu;

uint64_t DaysSince1970(int64_t year, unsigned month, unsigned day) {
  // Days from civil (proleptic Gregorian), March-based year.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days < 0 ? 0 : static_cast<uint64_t>(days);
}

std::string Directory(const MessageSerialState& s, const std::string& programDirectory) {
  const std::string& d = s.directory;
  return d.empty() ? programDirectory : d;
}

// The directory text without its closing separator, for SyncDirectory.
std::string WithoutSeparator(std::string d) {
  if (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 8 hexadecimal digits a counter file begins with; false otherwise.
bool ParseCounter(const char* text, size_t n, uint32_t* value) {
  if (n < kHexSerialDigits) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < kHexSerialDigits; ++i) {
    int h = HexValue(text[i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<uint32_t>(h);
  }
  *value = v;
  return true;
}

uint64_t NowSeconds() { return SecondsSince1970(Os().host().Now()); }

// Whether a lock file found at `path` is left over from a killed run.
bool LockIsStale(const std::string& path, uint64_t now) {
  std::vector<FoundFile> found;
  if (Os().files().FindFiles(path, kAttrHidden | kAttrSystem | kAttrReadOnly | kAttrArchive, &found) != kDosOk ||
      found.empty()) {
    return false;  // gone meanwhile: the next try takes it
  }
  const uint64_t taken = DosDateTimeSeconds(found.front().dosDateTime);
  const uint64_t age = now > taken ? now - taken : taken - now;
  return age > kSerialLockStaleSeconds;
}

// Creates the lock file; false (with *error) when it cannot be had.
bool TakeLock(const std::string& lockPath, int* error) {
  const uint64_t start = NowSeconds();
  for (uint32_t look = 0; look < kLockLooksMax; ++look) {
    std::unique_ptr<ByteFile> lock;
    int rc = Os().files().Open(lockPath, OpenMode::kCreateNew, &lock);
    if (rc == kDosOk) {
      (void)lock->Close();  // an empty file: only its name counts
      return true;
    }
    if (rc != kDosFileExists) {
      *error = rc;
      return false;
    }
    // Another run holds it for the few milliseconds of its update, unless
    // one was killed while holding it. A lock that stays fresh for longer
    // than any update takes is not taken away: the run gives up waiting.
    const uint64_t now = NowSeconds();
    if (LockIsStale(lockPath, now)) {
      Diag("# stale " + lockPath + " removed");
      (void)Os().files().Remove(lockPath);  // one that stays is found stale again at the next look
    } else if (now > start + kSerialLockWaitSeconds) {
      break;
    }
  }
  *error = kDosAccessDenied;
  return false;
}

// Under the lock: reads the counter, writes the last serial of a block of
// `want` into it, syncs it and gives the block's first serial in *first.
int UpdateCounter(const std::string& directory, const std::string& path, uint64_t clock, uint32_t want,
                  uint32_t* first) {
  std::unique_ptr<ByteFile> file;
  bool created = false;
  int rc = Os().files().Open(path, OpenMode::kReadWrite, &file);
  if (rc == kDosFileNotFound) {
    rc = Os().files().Open(path, OpenMode::kCreateNew, &file);
    created = true;
  }
  if (rc != kDosOk) return rc;
  uint32_t stored = 0;
  if (!created) {
    char text[kHexSerialDigits] = {};
    size_t got = 0;
    rc = file->Read(text, sizeof text, &got);
    if (rc != kDosOk) {
      (void)file->Close();  // the read error is what is told
      return rc;
    }
    if (!ParseCounter(text, got, &stored)) stored = 0;  // damaged: the clock alone
  }
  uint64_t base = static_cast<uint64_t>(stored) + 1;
  if (clock > base) base = clock;
  if (base + want - 1 > kSerialTop) base = 1;  // past the top of the field: start again low
  const uint32_t last = static_cast<uint32_t>(base + want - 1);
  const std::string text = HexLong(last) + "\r\n";
  rc = file->Seek(0);
  if (rc == kDosOk) rc = file->Write(text.data(), text.size());
  if (rc == kDosOk) rc = file->Sync();
  int closed = file->Close();
  if (rc == kDosOk) rc = closed;
  if (rc == kDosOk && created) rc = Os().files().SyncDirectory(WithoutSeparator(directory));
  if (rc == kDosOk) *first = static_cast<uint32_t>(base);
  return rc;
}

// A new block into the state; false after the error line when the counter
// file cannot be kept.
bool TakeBlock(MessageSerialState& s, const std::string& programDirectory) {
  const std::string directory = Directory(s, programDirectory);
  const std::string path = directory + kSerialFileName;
  const std::string lockPath = directory + kSerialLockName;
  int error = kDosOk;
  if (!TakeLock(lockPath, &error)) {
    ShowOpenError(error, lockPath);
    return false;
  }
  uint32_t first = 0;
  error = UpdateCounter(directory, path, NowSeconds(), s.block, &first);
  (void)Os().files().Remove(lockPath);  // one left behind is stale to the next run
  if (error != kDosOk) {
    ShowOpenError(error, path);
    return false;
  }
  s.next = first;
  s.left = s.block;
  return true;
}

}  // namespace

void RemoveLeftoverSerialLock(const MessageSerialState& s, const std::string& programDirectory) {
  const std::string lockPath = Directory(s, programDirectory) + kSerialLockName;
  if (Os().files().Remove(lockPath) == kDosOk) Diag("# leftover " + lockPath + " removed");
}

uint32_t NextMessageSerial(MessageSerialState& s, const std::string& programDirectory) {
  if (s.left == 0) {
    s.block = s.block == 0 ? kFirstBlock : (s.block >= kLargestBlock / kBlockGrowth ? kLargestBlock : s.block * kBlockGrowth);
    if (!s.fileTrouble) ++s.blocksTaken;
    if (s.fileTrouble || !TakeBlock(s, programDirectory)) {
      // Without the file: the clock, and never back to a serial of this run.
      s.fileTrouble = true;
      uint64_t base = NowSeconds();
      if (base < s.next) base = s.next;
      if (base == 0 || base + s.block - 1 > kSerialTop) base = 1;
      s.next = static_cast<uint32_t>(base);
      s.left = s.block;
    }
  }
  --s.left;
  return s.next++;
}

uint64_t SecondsSince1970(const DateTime& t) {
  return DaysSince1970(t.year, t.month, t.day) * 86400 + t.hour * 3600u + t.minute * 60u + t.second;
}

uint64_t DosDateTimeSeconds(uint32_t v) {
  DateTime t;
  t.year = static_cast<uint16_t>(1980 + (v >> 25));
  t.month = static_cast<uint16_t>((v >> 21) & 15);
  t.day = static_cast<uint16_t>((v >> 16) & 31);
  t.hour = static_cast<uint16_t>((v >> 11) & 31);
  t.minute = static_cast<uint16_t>((v >> 5) & 63);
  t.second = static_cast<uint16_t>((v & 31) * 2);
  if (t.month < 1 || t.month > 12) t.month = 1;
  return SecondsSince1970(t);
}

}  // namespace vorlix
