// The message files of the packet being tossed. Each is written under a
// temporary dot-name in its target directory (which Pegasus Mail neither reads
// nor lists) and takes its NNNNNNNN.cnb / .cnm name only once the packet's
// files are all synced, so no reader sees half a message and a packet is
// deleted only when every message filed from it is on disk.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlix {

struct TossContext;

// The numbers known to be taken in one directory for one extension, as
// sorted runs of consecutive numbers: a few bytes per run, however many
// files a board holds.
class NumberRuns {
 public:
  bool Taken(uint32_t number) const;
  // The first number from `number` on that is not taken; a run up to the
  // top goes on at 0.
  uint32_t FirstFree(uint32_t number) const;
  void Take(uint32_t number);

 private:
  struct Run {
    uint32_t first;
    uint32_t last;  // inclusive, so that a run may end at the top number
  };
  // Whether `number` is taken, and the last number of its run.
  bool Holding(uint64_t number, uint64_t* last) const;
  // Numbers of a board are mostly far apart: a run of one number is kept
  // alone, in half the bytes.
  std::vector<uint32_t> singles_;  // sorted; none next to another taken number
  std::vector<Run> runs_;          // sorted; two numbers or more each
};

// Where the files of a packet go: a directory text and an extension.
// One NumberRuns is kept per directory however it is spelt.
struct FilingTarget {
  std::string directory;
  std::string extension;  // ".cnb" or ".cnm"
  NumberRuns* runs = nullptr;  // its entry of FilingState::taken, once asked for
};

// One message file under its temporary name, kept small: a big packet holds
// one of these per message until its sync round.
struct PendingMessage {
  uint32_t target = 0;  // index in FilingState::targets
  uint32_t number = 0;  // the number in its temporary name, reserved as its final number
};

// A broadcast notice that goes out once its file has its name.
struct PendingNotice {
  size_t message = 0;  // index in FilingState::pending
  std::string user;
  std::string text;
};

// What the disposal of a packet did, for the console.
struct DisposalResult {
  int error = 0;        // kDosOk, or the error of the delete or rename
  std::string badName;  // set aside: the name it took
  bool skipped = false; // the packet there is not the one tossed (or gone): left alone
};

// A packet tossed and kept in the inbound directory (Keep processed packets).
struct KeptPacket {
  std::string name;  // in the inbound directory
  uint64_t size = 0;
  uint64_t hash = 0;  // of its bytes
};

struct FilingState {
  std::string packetPath;               // the packet the pending files come from
  bool packetRefused = false;           // a message of it had no place: nothing of it is filed
  bool writingOpen = false;             // `writing` is being written
  bool writingCreated = false;          // and its file exists (a big message, written as it comes)
  PendingMessage writing;               // the file being written
  std::optional<PendingNotice> writingNotice;
  std::string output;                   // bytes of `writing` not yet handed to the file
  std::string lineIn;                   // the body line just read (storage reused)
  std::string lineOut;                  // the body line being converted (storage reused)
  std::deque<PendingMessage> pending;   // complete files waiting for their names (never copied to grow)
  std::deque<PendingMessage> committing;  // the files of the packet being committed
  bool recordDurable = false;  // the record of `committing` is on disk: a stop leaves its files to the next run
  bool recordLeft = false;     // a record could not be finished: nothing more is tossed in this run
  DisposalResult lastDisposal;  // of the packet committed last
  bool keptLoaded = false;        // `kept` read from its record
  std::vector<KeptPacket> kept;   // the kept packets already tossed
  std::vector<PendingNotice> notices;   // of pending files, in their order
  std::vector<FilingTarget> targets;    // every target written to in this run
  std::unordered_map<std::string, uint32_t> targetIndex;  // directory "|" extension -> index
  std::string targetKey;  // the key looked up last (storage reused)
  // Per directory and extension: the numbers known to be taken (files found
  // there, names given or reserved in this run).
  std::unordered_map<std::string, NumberRuns> taken;
  // The entry of `taken` asked about last, by the texts it was asked with
  // (an element of an unordered map stays where it is).
  std::string lastRunsDirectory;
  std::string lastRunsExtension;
  NumberRuns* lastRuns = nullptr;
  uint32_t lastRunsTarget = 0;  // the index of the target asked about last
};

// directory + "\" + 8 upper-case hexadecimal digits + extension. Never cut:
// a cut name would be another file.
std::string MessageFileName(const std::string& directory, uint32_t number, const std::string& extension);
// The temporary name of a pending file.
std::string TemporaryPath(TossContext& t, const PendingMessage& m);
// The index of a target in FilingState::targets (added when new).
uint32_t TargetOf(TossContext& t, const std::string& directory, const std::string& extension);

// Message numbers of a directory and extension. The first question about a
// directory lists its message files, so that a long run of taken numbers is
// passed over in one step instead of one file probe per number.
bool NumberTaken(TossContext& t, const std::string& directory, const std::string& extension, uint32_t number);
// The first number from `number` on (wrapping) that is not known to be taken.
uint32_t FreeNumber(TossContext& t, const std::string& directory, const std::string& extension, uint32_t number);
void TakeNumber(TossContext& t, const std::string& directory, const std::string& extension, uint32_t number);

// The temporary files of the packet go (the packet is kept and tossed again).
void DiscardPendingMessages(TossContext& t);
// The files being committed go too, unless their record is durable.
void DropCommitting(TossContext& t);

// Gives `m` its final name. False on an error other than a taken name
// (reported; the file is kept). goneIsNamed: a temporary file that is gone
// was named before (a record finished again).
bool GiveFinalName(TossContext& t, const PendingMessage& m, bool goneIsNamed);
// Names every file of `batch` (which of them in `named`) and syncs their
// directories; false when one of them failed.
bool NameAndSync(TossContext& t, const std::deque<PendingMessage>& batch, bool goneIsNamed, std::vector<bool>* named);

// A "+++ " line to the console and the log, both flushed.
void ReportFilingLine(const std::string& line);

}  // namespace vorlix
