// Serial numbers of the ^AMSGID lines the gateway writes: 8 hexadecimal
// digits, different for every packed message it ever writes (each copy to
// each recipient, every board, every run), as peers that drop duplicates by
// their MSGID need them.
//
// A run takes its serials in blocks from a small counter file in the program
// directory, which holds the last serial given out (8 hexadecimal digits). A
// block starts above that and never below the clock (seconds since 1970, so
// the numbers still grow when the file is lost). The file is changed under a
// lock file and synced before any serial of the block is written, so two runs
// at once, or one killed halfway, never give out a serial twice.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vorlix {

inline constexpr const char* kSerialFileName = "vorlix.sn";
inline constexpr const char* kSerialLockName = "vorlix.sn$";
// A lock older (or newer) than this by its file time is left from a killed
// run: a live one holds it for the milliseconds of one write and sync.
inline constexpr uint32_t kSerialLockStaleSeconds = 10;

struct MessageSerialState {
  std::string directory;  // where the counter lies; empty: the program directory
  uint32_t next = 0;      // the next serial of the block in hand
  uint32_t left = 0;      // serials left in it
  uint32_t block = 0;     // size of the next block to take
  uint32_t blocksTaken = 0;  // blocks asked of the counter file in this run
  bool fileTrouble = false;  // the counter could not be kept: reported once
};

// Start of a run, with the installation's lock held: a serial lock file
// found now was left by a killed run (no other run can hold it), and goes
// at once instead of being waited out.
void RemoveLeftoverSerialLock(const MessageSerialState& s, const std::string& programDirectory);

// The serial for the next packed message. Never 0. When the counter file
// cannot be read or written, its "+++ Open error" line is shown once and the
// serials go on from the clock and the last one given out in this run.
uint32_t NextMessageSerial(MessageSerialState& s, const std::string& programDirectory);

// Seconds since 1 Jan 1970 of a local date and time (no zone applied).
uint64_t SecondsSince1970(const DateTime& t);
// The same for a DOS packed date-time.
uint64_t DosDateTimeSeconds(uint32_t dosDateTime);

}  // namespace vorlix
