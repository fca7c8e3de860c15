// The SCAN and NETMAIL jobs.
#pragma once

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "nls/translate.h"
#include "packet/packet_writer.h"
#include "scan/message_serial.h"
#include "users/user_directory.h"

namespace vorlix {

// The records a scan works on, handed down from the run that owns them.
struct ScanContext {
  const RunState& run;
  const GatewayConfig& config;
  const AreaTable& areas;
  UserDirectory users;
  TranslationState& translation;
  MessageSerialState& serials;
  DurableState& durable;
  OutboundPacket& packet;
};

void ProvedSCAN(ScanContext& c);
// Converts the file named with the NETMAIL option; nothing without one.
void ProvedNETMAIL(ScanContext& c);

}  // namespace vorlix
