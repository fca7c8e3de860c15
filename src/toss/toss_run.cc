// The TOSS job: every packet of the inbound directory, message by message.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "report/output.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "nls/nls.h"
#include "platform/platform.h"
#include "durable/commit_record.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/incoming.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "toss/toss.h"

namespace vorlix {

namespace {

// The next token of a date text: the text before the next space (empty when
// no space follows); the rest is trimmed.
std::string NextToken(std::string& rest) {
  size_t space = rest.find(' ');
  if (space == std::string::npos) return "";
  std::string token = rest.substr(0, space);
  rest = Trim(std::string_view(rest).substr(space + 1));
  return token;
}

// A number token; a token that is no number, or lies outside 0..65535, is 0.
uint32_t TokenValue(const std::string& token, bool* isNumber = nullptr) {
  bool ok = false;
  long long value = ReadNumber(token, &ok);
  if (isNumber != nullptr) *isNumber = ok;
  if (!ok || value < 0 || value > 65535) return 0;
  return static_cast<uint32_t>(value);
}

uint32_t MonthOfToken(const std::string& token) {
  std::string head = Cut(token, 3);
  for (uint32_t m = 0; m < MonthNames.size(); ++m) {
    if (head == UpperText(MonthNames[m])) return m + 1;
  }
  return 12;
}

bool PasswordAccepted(const PacketHeader& header) {
  const std::string& wanted = Config().packetPassword;
  if (wanted.empty()) return true;
  return UpperText(PacketPasswordText(header)) == wanted;
}

void ReportLine(const std::string& line) {
  WriteOutputLine(line);
  FlushOutput();
  if (LogOpen()) {
    WriteLogLine(line);
    FlushLog();
  }
}

// A packet that ends before its terminator: its faults for option X, and
// the line that says where it ends.
std::string BadPacketLine(const std::string& name, const PacketReader& reader) {
  for (const PacketFault& fault : reader.faults) {
    Diag("# " + name + " offset " + std::to_string(fault.offset) + ": " + fault.text);
  }
  uint64_t where = reader.faults.empty() ? 0 : reader.faults.back().offset;
  return "+++ Packet " + name + " ends early at byte " + std::to_string(where);
}

void TossMessages(PacketReader& reader, IncomingMessage& message) {
  while (ReadNextMessage(reader) == NextMessage::kMessage) {
    const PackedMessageHeader& mh = reader.messageHeader;
    message.origin = FidoAddress{reader.header.originZone, mh.originNet, mh.originNode, 0};
    Assign(message.messageDateText, MessageDateText(mh), kPacketDateTextMax);
    Assign(message.toName, reader.toName, kToNameMax);
    Assign(message.fromName, reader.fromName, kFromNameMax);
    Assign(message.subject, reader.subject, kSubjectMax);
    message.messageNumber = MessageNumber(message.messageDateText);
    message.originText.clear();
    message.output.reset();
    message.outputPath.clear();
    if (Toss().filer) {
      Toss().filer(message);
    } else {
      ZpracujDopis(message);
    }
  }
}

void TossPacket(const std::string& directory, const std::string& name) {
  const std::string path = directory + "\\" + name;
  std::unique_ptr<ByteFile> file;
  if (Os().Open(path, OpenMode::kRead, &file) != kDosOk) return;
  TossState& toss = Toss();
  toss.packetPath = path;
  toss.filedMessages = 0;
  toss.keepPacket = false;

  OpenBuffFile(*file);
  FillBuffer();
  PacketReader reader;
  bool headerComplete = ReadPacketHeader(reader);
  const PacketHeader& h = reader.header;

  IncomingMessage message;
  Assign(message.packetDateText, DateText4(h.year, PacketMonth(h), h.day) + " " + TimeText(h.hour, h.minute, h.second),
         kPacketDateTextMax);
  std::string line = name + "  " + FullAddressText(PacketOrigin(h)) + "-->" + FullAddressText(PacketDestination(h)) +
                     " " + message.packetDateText;
  ShowLine(line);
  if (LogOpen()) {
    WriteLogLine(line);
    FlushLog();
  }

  if (headerComplete && !PasswordAccepted(h)) {
    file->Close();
    FreeBuff();
    return;  // not read, and never deleted
  }
  if (headerComplete) TossMessages(reader, message);
  file->Close();
  FreeBuff();

  // What becomes of the packet is decided before its files get their names,
  // and committed with them. A cut packet is set aside whole messages and
  // all: otherwise the next run tosses it again.
  PacketDisposal disposal;
  disposal.directory = directory;
  disposal.name = name;
  if (toss.keepPacket) {
    disposal.fate = PacketFate::kStays;
  } else if (reader.truncated) {
    disposal.fate = PacketFate::kSetAside;
  } else if (!Config().keepPackets) {
    disposal.fate = PacketFate::kDelete;
  }
  if (disposal.fate != PacketFate::kStays && !TossRecordPath().empty()) {
    int rc = HashFile(path, &disposal.size, &disposal.hash);
    if (rc != kDosOk) {
      ReportLine("+++ Packet " + name + " cannot be read again (error " + std::to_string(rc) + ")");
      disposal.fate = PacketFate::kStays;
    }
  }
  Filing().lastDisposal = DisposalResult{};
  const bool durable = MakeFiledMessagesDurable(disposal);
  if (toss.keepPacket) return;
  const DisposalResult& result = Filing().lastDisposal;
  if (!durable && result.error == kDosOk) {
    ReportLine("+++ Packet " + name + " kept: its messages are not safely on disk");
    return;
  }
  if (disposal.fate == PacketFate::kSetAside) {
    const std::string head = BadPacketLine(name, reader);
    if (result.error == kDosOk) {
      ReportLine(head + ", renamed to " + result.badName);
    } else {
      ReportLine(head + ", kept (rename error " + std::to_string(result.error) + ")");
    }
    return;
  }
  if (Config().keepPackets) return;
  if (result.error != kDosOk) {
    ReportLine("+++ Packet " + name + " cannot be deleted (error " + std::to_string(result.error) + ")");
  }
}

}  // namespace

TossState& Toss() {
  static TossState state;
  return state;
}

void ResetTossState() { Toss() = TossState{}; }

void RegisterFiledMessage() { ++Toss().filedMessages; }

uint32_t MessageNumber(std::string_view dateText) {
  std::string rest = Cut(Trim(UpperText(dateText)), kPacketDateTextMax);
  std::replace(rest.begin(), rest.end(), ':', ' ');

  std::string token = NextToken(rest);
  bool isNumber = false;
  uint32_t day = TokenValue(token, &isNumber);
  if (!isNumber) day = TokenValue(NextToken(rest));  // a weekday name went before the day
  uint32_t month = MonthOfToken(NextToken(rest));
  uint32_t year = TokenValue(NextToken(rest));
  year += year <= 80 ? 2000 : 1900;
  uint32_t hour = TokenValue(NextToken(rest));
  uint32_t minute = TokenValue(NextToken(rest));

  return ((year - 1980) & 0x7F) << 25 | (month & 0x0F) << 21 | (day & 0x1F) << 16 | (hour & 0x1F) << 11 |
         (minute & 0x3F) << 5;
}

void ProvedTOSS() {
  Trace("Proved TOSS ");
  const std::string directory = WorkingDirectory(Config().inboundDirectory);
  std::vector<FoundFile> found;
  if (Os().FindFiles(directory + "\\*.pkt", kAttrReadOnly | kAttrArchive, &found) != kDosOk) return;
  for (const FoundFile& entry : found) {
    // A packet whose record could not be finished comes first, in the next run.
    if (Filing().recordLeft) break;
    TossPacket(directory, entry.name);
  }
}

}  // namespace vorlix
