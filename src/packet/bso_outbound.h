// Handing a finished packet to a binkley-style outbound (what binkd sends
// from): the packet stays under its own name, and a line "^<host path>" is
// appended to the flow file of the uplink, under the uplink's busy flag.
// "^" asks the mailer to delete the packet once it is sent.
#pragma once

#include <cstdint>
#include <string>

#include "names/address.h"

namespace vorlix {

// The flow file letters: normal, crash, hold, direct, immediate.
inline constexpr char kFlavourNormal = 'f';
inline constexpr const char* kFlavourLetters = "fchdi";

// Where the flow file of one address lies.
struct FlowTarget {
  std::string zoneDirectory;  // the outbound of the address's zone
  std::string directory;  // its directory (the zone's, or the point's ".pnt" one)
  std::string flowPath;   // "<net><node>.flo" (or 0000<point>.flo), the letter of the flavour
  std::string busyPath;   // the busy flag beside it
};

// The outbound of `outboundDirectory` (our own zone's) for `to`: another zone
// lies in "<outbound>.<zone, 3 hex digits>".
FlowTarget BsoFlowTarget(const std::string& outboundDirectory, uint16_t ownZone, const FidoAddress& to,
                         char flavour);

enum class HandOver {
  kDone,   // the flow file names the packet (now or already), or it was sent and is gone
  kBusy,   // another program held the busy flag all the time waited
  kError,  // *error tells the DOS error
};

// How long a run waits for another program's busy flag, at most.
inline constexpr uint32_t kBusyFlagWaitSeconds = 20;

// Appends "^" + the packet's host path to the flow file unless a line of it
// already names the packet, and syncs it: a hand-over taken twice adds one
// line. A packet that is no longer there was sent already.
HandOver HandPacketToFlow(const FlowTarget& target, const std::string& packetPath, uint32_t waitSeconds,
                          int* error);

}  // namespace vorlix
