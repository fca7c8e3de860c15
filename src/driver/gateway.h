// The run context: every record a run works on, owned by the driver and
// handed to the jobs. A test builds a fresh one.
#pragma once

#include "durable/staged_files.h"
#include "packet/packet_writer.h"
#include "scan/scan.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"
#include "toss/toss_context.h"

namespace vorlix {

struct Gateway {
  TossState toss;
  FilingState filing;
  DurableState durable;
  OutboundPacket outbound;
};

// The views of the gateway that the jobs take.
TossContext TossContextOf(Gateway& g);
ScanContext ScanContextOf(Gateway& g);

}  // namespace vorlix
