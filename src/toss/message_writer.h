// The mail file writer: target choice, the message file, its header lines and
// the line encoder that header and body lines go through.
#pragma once

#include <string>
#include <string_view>

#include "names/address.h"
#include "nls/nls.h"
#include "toss/incoming.h"
#include "toss/message_summary.h"

namespace vorlix {

struct TossContext;

enum class CreateResult {
  kCreated,  // the number is reserved; the file is made under its temporary name when written
  kExists,   // the name is taken (on disk or in this run)
};

// The file for message.messageNumber in `directory`. Its bytes are gathered
// until it is closed, or until it grows big, when it is created; an error
// then ends the run (the open-error line, StopRun).
CreateResult CreateMessageFile(TossContext& t, const std::string& directory, const std::string& extension,
                               IncomingMessage& message);

// Chooses the target, creates the file under a free number (counting the
// renamings) and writes the header lines and the empty line; a netmail
// recipient's broadcast notice is queued for when the file has its name.
// False when the message has no place to go: nothing is open, the packet is
// refused (kept for a later run) and the reason has been reported.
bool ZapisHlavicky(TossContext& t, IncomingMessage& message, MessageSummary& summary);

// One logical line in the encoding of the message and its current area;
// possibly several physical lines. Write errors end the run.
void WriteMessageLine(TossContext& t, std::string_view line, MessageSummary& summary, IncomingMessage& message);

// The "Internet Gateway address" template with ~1 ~F (first name), ~2 ~L
// (the rest), ~A (p.f.n.z form of `origin`); any other ~x is dropped.
std::string ExpandSenderTemplate(const NlsState& nls, std::string_view templateText, const FidoAddress& origin,
                                 std::string_view name);

// Message 29 with ~f the from-name and ~s the subject.
std::string BroadcastNotice(const NlsState& nls, std::string_view fromName, std::string_view subject);

// The zone of a ^ATZUTC: value "[-]hhmm" (a "+" also taken) as "+hhmm" or
// "-hhmm"; empty when the value is no such offset.
std::string TzutcZone(std::string_view value);

// "<serial@address>" of an ^AMSGID: or ^AREPLY: value "address serial".
std::string MessageIdText(std::string_view value);

// --- the open message file; lines are handed to the file in large blocks.
// text + CR LF.
void WriteFileLine(TossContext& t, IncomingMessage& message, std::string_view text);
// Writes what is left, closes, clears the attributes and adds the file to the
// packet's pending files (a file still in memory is handed to the file
// system whole: StageNewFile). Write and close errors end the run.
void CloseMessageFile(TossContext& t, IncomingMessage& message);

enum class StagedJoin {
  kStopOnError,  // a file written again under the next number where its name was taken; other errors stop
  kQuiet,        // the files go anyway: failures only leave the pending files
};
// Waits for the message files handed to the file system. A failed file
// leaves the pending files; with kStopOnError the run then stops with the
// open-error line or as on a write error, as for a file written at once.
void JoinStagedMessages(TossContext& t, StagedJoin join);

}  // namespace vorlix
