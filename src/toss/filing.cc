// The body conversion: both passes over a tossed message's body.
#include "toss/filing.h"

#include <string>
#include <string_view>

#include "base/hex_text.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "names/address.h"
#include "nls/nls.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "report/output.h"
#include "toss/duplicates.h"
#include "toss/durable_files.h"
#include "toss/message_summary.h"
#include "toss/message_writer.h"
#include "toss/toss_context.h"

namespace vorlix {

namespace {

constexpr size_t kLogTagWidth = 26;
constexpr char kControl = '\x01';

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string ValueAfter(std::string_view line, size_t keywordLength, size_t limit) {
  return Cut(Trim(line.substr(keywordLength)), limit);
}

// The next line, the rest of a line that the reader wrapped; the space it was
// wrapped at is put back.
std::string Continuation(TossContext& t, const std::string& line) {
  PacketBuffer& b = t.toss.reader.buffer;
  const bool atSpace = b.position > 0 && b.data[b.position - 1] == ' ';
  return line + (atSpace ? " " : "") + ReadBodyLine(b, t.config.rightMargin);
}

void ReadKludge(std::string_view line, MessageSummary& s) {
  static const struct {
    const char* keyword;
    std::string MessageSummary::*field;
  } kludges[] = {
      {"MSGID:", &MessageSummary::msgid}, {"REPLY:", &MessageSummary::reply}, {"TOPT:", &MessageSummary::topt},
      {"FMPT:", &MessageSummary::fmpt},   {"PATH:", &MessageSummary::path},
      {"TZUTC:", &MessageSummary::tzutc}, {"CHRS:", &MessageSummary::chrs},
      {"CODEPAGE:", &MessageSummary::codepage},
      // The point lines as FTS-4001 writes them, without a colon (crashmail,
      // ifmail and most tossers); our own writer's form has one.
      {"TOPT ", &MessageSummary::topt},   {"FMPT ", &MessageSummary::fmpt},
  };
  std::string_view rest = line.substr(1);
  for (const auto& k : kludges) {
    std::string_view keyword = k.keyword;
    if (StartsWith(rest, keyword)) {
      s.*k.field = ValueAfter(rest, keyword.size(), kKludgeValueMax);
      return;
    }
  }
  for (std::string_view keyword : {std::string_view("VIA:"), std::string_view("PID:")}) {
    if (StartsWith(rest, keyword)) {
      if (s.tearText.empty()) s.tearText = ValueAfter(rest, keyword.size(), kMailerMax);
      return;
    }
  }
}

// " * Origin: text (address)": the text, without the last "(" and what follows.
void ReadOrigin(const std::string& line, MessageSummary& s) {
  std::string text = ValueAfter(line, std::string_view(" * Origin:").size(), kKludgeValueMax);
  size_t open = text.rfind('(');
  if (open != std::string::npos) text.erase(open);
  s.originLine = text;
  s.hasOrigin = true;
}

void FirstPass(TossContext& t, MessageSummary& s) {
  PacketBuffer& b = t.toss.reader.buffer;
  std::string& line = t.filing.lineIn;
  uint32_t number = 0;
  while (!b.endOfText) {
    ReadBodyLineInto(b, t.config.rightMargin, &line);
    ++number;
    bool control = true;
    if (number == 1 && StartsWith(line, "AREA:")) {
      s.areaTag = ValueAfter(line, 5, kAreaTagMax);
    } else if (!line.empty() && line[0] == kControl) {
      // A kludge wherever it stands: a netmail's first line is one (tossers
      // put ^AINTL or ^AMSGID there).
      ReadKludge(line, s);
    } else if (number == 1) {
      control = false;
    } else if (StartsWith(line, "--- ")) {
      s.tearText = ValueAfter(line, 4, kMailerMax);
      s.tearLineNumber = number;
    } else if (StartsWith(line, " * Origin:")) {
      if (b.lineWrapped) {
        line = Continuation(t, line);
        ++number;
      }
      ReadOrigin(line, s);
    } else {
      control = false;
    }
    if (control && DiagnosticsOn()) Diag("# {" + line + "}");
  }
}

// The origin address and the message number from PATH, FMPT and MSGID.
void CompleteOrigin(TossContext& t, IncomingMessage& message, const MessageSummary& s) {
  if (!s.path.empty()) message.origin = RozlozFidoAdresu(s.path, t.config.addressDefaults);
  if (!s.fmpt.empty()) {
    long long point = ReadNumber(s.fmpt);
    message.origin.point = point < 0 || point > 65535 ? 0 : static_cast<uint16_t>(point);
  }
  Assign(message.originText, SlozFidoAdresu(message.origin), kAddressTextMax);
  if (!s.msgid.empty()) {
    const size_t space = s.msgid.find(' ');
    const std::string_view msgid = s.msgid;
    Assign(message.originText, Trim(msgid.substr(0, space)), kAddressTextMax);
    message.messageNumber =
        DekodujHexJmeno(t.users.nls, space == std::string::npos ? std::string() : Trim(msgid.substr(space + 1)));
  }
}

void LogMessage(const IncomingMessage& message, const MessageSummary& s) {
  const std::string& tag = s.areaTag;
  const std::string field = tag.size() < kLogTagWidth ? std::string(kLogTagWidth - tag.size(), ' ') + tag : tag;
  const std::string head = " " + field + " " + message.fromName + "-->" + message.toName + "   ";
  const std::string number = HexLong(message.messageNumber);
  // Names in the console's alphabet, as every console line; the log keeps the bytes.
  ShowLine(head + number);
  if (LogOpen()) WriteLogLine(head + message.messageDateText + " " + number);
}

// One body line of an area whose uuencoded sections are joined.
void WriteUuLine(TossContext& t, std::string_view line, MessageSummary& s, IncomingMessage& message) {
  const std::string upper = UpperText(t.users.nls, line);
  if (StartsWith(upper, "SECTION ")) {
    s.uuSection = true;
    WriteMessageLine(t, line, s, message);
    WriteMessageLine(t, " ", s, message);
  } else if (StartsWith(upper, "BEGIN ")) {
    s.uuSection = true;
    WriteMessageLine(t, line, s, message);
  } else if (StartsWith(upper, "END ")) {
    s.uuEnd = true;
    WriteMessageLine(t, line, s, message);
  } else if (StartsWith(upper, "SUM ")) {
    s.uuEnd = true;
    WriteMessageLine(t, " ", s, message);
    WriteMessageLine(t, line, s, message);
  } else if (!(line.empty() && s.uuSection)) {
    WriteMessageLine(t, line, s, message);
  }
}

void SecondPass(TossContext& t, MessageSummary& s, IncomingMessage& message) {
  PacketBuffer& b = t.toss.reader.buffer;
  const bool ignoreSeenBy = t.config.ignoreSeenBy;
  const bool uuencode = s.currentArea->uuencode;
  uint32_t number = 0;
  while (!b.endOfText) {
    // Control lines are recognised as the first pass saw them, before the
    // trailing spaces go (a bare "--- " tear line is still the tear line).
    std::string& raw = t.filing.lineIn;
    ReadBodyLineInto(b, t.config.rightMargin, &raw);
    ++number;
    if (!raw.empty() && raw[0] == kControl) continue;
    if (number == 1) {
      if (StartsWith(raw, "AREA:")) continue;
    } else {
      if (number == s.tearLineNumber && StartsWith(raw, "--- ")) continue;
      if (StartsWith(raw, " * Origin:")) {
        if (b.lineWrapped) {
          ReadBodyLineInto(b, t.config.rightMargin, &raw);
          ++number;
        }
        continue;
      }
      if (ignoreSeenBy && StartsWith(raw, "SEEN-BY: ")) continue;
    }
    std::string_view line = raw;
    const size_t last = line.find_last_not_of(' ');
    line = last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
    if (uuencode && !s.uuEnd) {
      WriteUuLine(t, line, s, message);
    } else {
      WriteMessageLine(t, line, s, message);
    }
  }
}

// A new packet: what an earlier one left pending gets its names first.
void FollowPacket(TossContext& t) {
  FilingState& f = t.filing;
  if (f.packetPath == t.toss.packetPath) return;
  if (!f.pending.empty() || f.packetRefused) MakeFiledMessagesDurable(t);
  f.packetPath = t.toss.packetPath;
  f.packetRefused = false;
}

}  // namespace

void ZpracujDopis(TossContext& t, IncomingMessage& message) {
  Trace("ZpracujDopis ");
  FollowPacket(t);
  if (t.filing.packetRefused) {
    SkipMessageBody(t.toss.reader, t.config.rightMargin);  // the packet stays whole for a later run
    return;
  }
  PacketBuffer& b = t.toss.reader.buffer;
  MessageSummary summary;
  b.eightBitSeen = false;
  MarkBuffer(b);
  FirstPass(t, summary);

  if (DiagnosticsOn()) Diag(std::string("# 8BIT=") + (b.eightBitSeen ? "TRUE" : "FALSE"));
  if (t.run.noticeboardsMissing) summary.areaTag.clear();
  CompleteOrigin(t, message, summary);
  LogMessage(message, summary);
  if (t.config.duplicateCheck && SeenBefore(t, DuplicateKey(t.users.nls, summary.areaTag, summary.msgid, message))) {
    const std::string line = "    duplicate of a message tossed before" +
                             (t.config.duplicateBoard.empty() ? std::string(", not filed")
                                                              : ", filed in " + t.config.duplicateBoard);
    ShowLine(line);
    if (LogOpen()) WriteLogLine(line);
    if (t.config.duplicateBoard.empty()) return;  // the first pass read the body through
    summary.areaTag = t.config.duplicateBoard;
  }
  if (!ZapisHlavicky(t, message, summary)) return;  // the body has been read through
  RewindToMark(b);
  summary.headerMode = false;
  SecondPass(t, summary, message);

  CloseMessageFile(t, message);
  if (DiagnosticsOn()) {
    Diag("# zapsano!");
    FlushOutput();
  }
}

}  // namespace vorlix
