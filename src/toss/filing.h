// Filing of one tossed message: the body conversion and the mail file writer.
#pragma once

#include "toss/incoming.h"
#include "toss/packet_commit.h"

namespace vorlix {
struct TossContext;
}

namespace vorlix {

// Reads the body (standing at its first byte) twice and files the message.
void ZpracujDopis(TossContext& t, IncomingMessage& message);

// Syncs the message files written from the packet, commits them with the
// packet's disposal, gives each its final name (registered in the toss
// state's filedMessages), syncs their directories and disposes of the
// packet. False when one of them could not be made durable, or the packet
// was refused (the packet is then kept).
bool MakeFiledMessagesDurable(TossContext& t, const PacketDisposal& disposal = {});

// On a stop in the middle of a packet: the packet stays and is tossed again
// whole, so its temporary files go; a packet already committed is left to
// the next run.
void FinishPendingMessages(TossContext& t);

}  // namespace vorlix
