// The run context: every record a run works on, owned by the driver and
// handed to the jobs. A test builds a fresh one.
#pragma once

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "durable/staged_files.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_writer.h"
#include "scan/message_serial.h"
#include "scan/scan.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"
#include "toss/toss_context.h"
#include "users/recipient.h"
#include "users/user_directory.h"

namespace vorlix {

struct Gateway {
  RunState run;
  NlsState nls;
  GatewayConfig config;
  PmEnvironment pmEnv;
  AliasList aliases;
  AreaTable areas;
  RecipientState recipient;
  MessageSerialState serials;
  TranslationState translation;
  TossState toss;
  FilingState filing;
  DurableState durable;
  OutboundPacket outbound;
};

// The views of the gateway that the floors below take.
UserDirectory UsersOf(const Gateway& g);
AreaContext AreaContextOf(Gateway& g);
TossContext TossContextOf(Gateway& g);
ScanContext ScanContextOf(Gateway& g);

}  // namespace vorlix
