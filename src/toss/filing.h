// Filing of one tossed message: the body conversion and the mail file writer.
#pragma once

#include "toss/incoming.h"

namespace vorlix {
struct TossContext;
}

namespace vorlix {

// Reads the body (standing at its first byte) twice and files the message.
void ZpracujDopis(TossContext& t, IncomingMessage& message);

// Syncs the message files written from the packet, gives each its final name
// (registered in the toss state's filedMessages) and syncs their directories. False
// when one of them could not be made durable, or the packet was refused (the
// packet is then kept).
bool MakeFiledMessagesDurable(TossContext& t);

// On an orderly stop in the middle of a packet: the message files already
// complete get their final names; the one half written is removed.
void FinishPendingMessages(TossContext& t);

}  // namespace vorlix
