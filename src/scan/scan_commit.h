// The commit of a scan's packet: the finished packet under its temporary
// name and the list of the message files it sends, in one commit record.
// Once the record is durable the packet is sent: it is given its name and
// its files are marked sent (and the marks synced), by this run or, when it
// is killed or loses its power, by the next one before it scans. Without the
// record the packet is removed as a leftover and its files stay waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vorlix {

struct ScanContext;

inline constexpr const char* kScanRecordName = "vorlixs.rec";
// The NETMAIL job's packet, committed as the scan's is.
inline constexpr const char* kNetmailRecordName = "vorlixn.rec";

// The files a packet sends, kept short: a night's scan may send a hundred
// thousand, so each is a directory index, its bits as listed and its name,
// packed into blocks of bytes.
class SentFiles {
 public:
  struct File {
    uint32_t directory = 0;  // index in `directories`
    std::string name;
    uint32_t listedBits = 0;  // as listed
    uint8_t attributes = 0;  // as listed
  };
  std::vector<std::string> directories;  // each with its trailing "\"

  void Add(const File& file);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The files in the order they were added.
  class Reader {
   public:
    explicit Reader(const SentFiles& sent) : sent_(sent) {}
    bool Next(File* file);

   private:
    const SentFiles& sent_;
    size_t block_ = 0;
    size_t offset_ = 0;
  };

 private:
  static constexpr size_t kBlockBytes = size_t{64} << 10;
  std::deque<std::string> blocks_;  // per file a few bytes and the name, a board's message file's as its number
  size_t count_ = 0;
};

// The record's path; empty when no records are kept (tests of one floor).
std::string ScanRecordPath(const ScanContext& c);

// Commits the finished packet of this run (c.packet) with `sent`, names it
// and marks the files sent. False when the packet did not get its name (its
// files stay waiting). With "Outbound style = BSO" the packet is also listed
// in the uplink's flow file; when its busy flag stays taken the record stays
// and the next run lists it before it scans.
bool CommitScanPacket(ScanContext& c, const SentFiles& sent, const char* recordName = kScanRecordName);

// The packet of an earlier run still waiting under `recordName` for its flow
// file is listed; false while it still waits. Before the job makes its
// packet: the temporary name of the new one may be the recorded one's.
bool FinishWaitingPacket(ScanContext& c, const char* recordName);

// On a stop: the packet being written, not yet committed, goes (its files
// stay waiting).
void DropUnsentPacket(ScanContext& c);

// Start of a run: a scan (or netmail) record that a killed run left is
// finished and removed. False when it cannot be finished: the scan is then not run.
bool RollForwardScan(ScanContext& c);

}  // namespace vorlix
