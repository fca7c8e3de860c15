// The TOSS job: every packet of the inbound directory, message by message.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "nls/nls.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "platform/platform.h"
#include "report/output.h"
#include "durable/commit_record.h"
#include "durable/file_hash.h"
#include "toss/bundles.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/kept_packets.h"
#include "toss/incoming.h"
#include "toss/toss.h"
#include "toss/toss_context.h"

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

uint32_t MonthOfToken(const NlsState& nls, const std::string& token) {
  std::string head = Cut(token, 3);
  for (uint32_t m = 0; m < MonthNames.size(); ++m) {
    if (head == UpperText(nls, MonthNames[m])) return m + 1;
  }
  return 12;
}

bool PasswordAccepted(const NlsState& nls, const GatewayConfig& config, const PacketHeader& header) {
  const std::string& wanted = config.packetPassword;
  if (wanted.empty()) return true;
  return UpperText(nls, PacketPasswordText(header)) == wanted;
}

void ReportLine(const std::string& line) { ReportError(line); }

// A packet that ends before its terminator: its faults for option X, and
// the line that says where it ends.
std::string BadPacketLine(const std::string& name, const PacketReader& reader) {
  for (const PacketFault& fault : reader.faults) {
    Diag("# " + name + " offset " + std::to_string(fault.offset) + ": " + fault.text);
  }
  uint64_t where = reader.faults.empty() ? 0 : reader.faults.back().offset;
  return "+++ Packet " + name + " ends early at byte " + std::to_string(where);
}

void TossMessages(TossContext& t, PacketReader& reader, IncomingMessage& message) {
  while (ReadNextMessage(reader) == NextMessage::kMessage) {
    const PackedMessageHeader& mh = reader.messageHeader;
    message.origin = FidoAddress{reader.header.originZone, mh.originNet, mh.originNode, 0};
    Assign(message.messageDateText, MessageDateText(mh), kPacketDateTextMax);
    Assign(message.toName, reader.toName, kToNameMax);
    Assign(message.fromName, reader.fromName, kFromNameMax);
    Assign(message.subject, reader.subject, kSubjectMax);
    message.messageNumber = MessageNumber(t.users.nls, message.messageDateText);
    message.originText.clear();
    message.output.reset();
    message.outputPath.clear();
    if (t.toss.filer) {
      t.toss.filer(message);
    } else {
      ZpracujDopis(t, message);
    }
  }
}

void TossPacket(TossContext& t, const std::string& directory, const std::string& name) {
  const std::string path = directory + "\\" + name;
  std::unique_ptr<ByteFile> file;
  TossState& toss = t.toss;
  if (int rc = Os().files().Open(path, OpenMode::kRead, &file); rc != kDosOk) {
    ReportLine("+++ Packet " + name + " cannot be read (error " + NumberText(rc) + "), kept");
    ++toss.summary.kept;
    return;
  }
  toss.packetPath = path;
  toss.filedMessages = 0;
  toss.keepPacket = false;
  toss.packetFiled = MessageTally{};

  PacketReader& reader = toss.reader;
  reader = PacketReader{};
  OpenBuffFile(reader.buffer, *file);
  FillBuffer(reader.buffer);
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

  if (headerComplete && !PasswordAccepted(t.users.nls, t.config, h)) {
    // The reason, never the passwords themselves.
    ReportLine("+++ Packet " + name + " refused: wrong password, kept");
    ++toss.summary.kept;
    (void)file->Close();  // opened for reading: a close error changes nothing read
    FreeBuff(reader.buffer);
    return;  // not read, and never deleted
  }
  // The commit record names the packet by its hash: made while its messages
  // are converted, of the bytes as they were tossed.
  FileHashAhead packetHash;
  if (headerComplete && !TossRecordPath(t).empty()) packetHash.Start(path);
  if (headerComplete) TossMessages(t, reader, message);
  (void)file->Close();  // everything was read: a close error changes nothing read
  FreeBuff(reader.buffer);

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
  } else if (!t.config.keepPackets) {
    disposal.fate = PacketFate::kDelete;
  } else if (!TossRecordPath(t).empty()) {
    disposal.fate = PacketFate::kKeep;
  }
  if (disposal.fate != PacketFate::kStays && !TossRecordPath(t).empty()) {
    int rc = packetHash.Take(path, &disposal.size, &disposal.hash);
    if (rc != kDosOk) {
      ReportLine("+++ Packet " + name + " cannot be read again (error " + std::to_string(rc) + "), kept");
      disposal.fate = PacketFate::kStays;
    }
  }
  t.filing.lastDisposal = DisposalResult{};
  const bool durable = MakeFiledMessagesDurable(t, disposal);
  // Counted once the packet is done with; a packet kept whole is tossed
  // again, and its messages counted then.
  const uint32_t duplicates = toss.duplicates.packetDuplicates;
  if (t.config.duplicateCheck) (void)FinishPacketDuplicates(t, !toss.keepPacket && durable);  // reported
  if (toss.keepPacket || !durable) {
    ++toss.summary.kept;
  } else {
    toss.summary.duplicates += duplicates;
    ++toss.summary.packets;
    if (reader.truncated) ++toss.summary.setAside;
    toss.summary.filed.Add(toss.packetFiled);
  }
  if (toss.keepPacket) return;
  const DisposalResult& result = t.filing.lastDisposal;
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
  if (t.config.keepPackets) {
    if (result.error != kDosOk) {
      ReportLine("+++ Packet " + name + " cannot be noted as tossed (error " + std::to_string(result.error) +
                 "): a later run tosses it again");
    }
    return;
  }
  if (result.error != kDosOk) {
    ReportLine("+++ Packet " + name + " cannot be deleted (error " + std::to_string(result.error) + ")");
  }
}

}  // namespace

void RegisterFiledMessage(TossState& toss) { ++toss.filedMessages; }

uint32_t MessageNumber(const NlsState& nls, std::string_view dateText) {
  std::string rest = Cut(Trim(UpperText(nls, dateText)), kPacketDateTextMax);
  std::replace(rest.begin(), rest.end(), ':', ' ');

  std::string token = NextToken(rest);
  bool isNumber = false;
  uint32_t day = TokenValue(token, &isNumber);
  if (!isNumber) day = TokenValue(NextToken(rest));  // a weekday name went before the day
  uint32_t month = MonthOfToken(nls, NextToken(rest));
  uint32_t year = TokenValue(NextToken(rest));
  year += year <= 80 ? 2000 : 1900;
  uint32_t hour = TokenValue(NextToken(rest));
  uint32_t minute = TokenValue(NextToken(rest));

  return ((year - 1980) & 0x7F) << 25 | (month & 0x0F) << 21 | (day & 0x1F) << 16 | (hour & 0x1F) << 11 |
         (minute & 0x3F) << 5;
}

void ProvedTOSS(TossContext& t) {
  Trace("Proved TOSS ");
  const std::string directory = WorkingDirectory(t.config.inboundDirectory);
  // Bundles first: their packets are then packets of the inbound directory.
  if (!UnpackBundles(t, directory)) return;
  std::vector<FoundFile> found;
  if (int rc = Os().files().FindFiles(directory + "\\*.pkt", kAttrReadOnly | kAttrArchive, &found); rc != kDosOk) {
    ReportLine(rc == kDosPathNotFound ? "+++ Inbound directory " + directory + " missing: nothing tossed"
                                      : "+++ Inbound directory " + directory + " cannot be read (error " +
                                            NumberText(rc) + "): nothing tossed");
    return;
  }
  t.toss.summary = TossSummary{};
  PruneKeptPackets(t, found);
  for (const FoundFile& entry : found) {
    // A packet whose record could not be finished comes first, in the next run.
    if (t.filing.recordLeft) break;
    // A kept packet is tossed once; it stays for those who read it after us.
    if (t.config.keepPackets && KeptPacketTossed(t, directory, entry.name, entry.size)) {
      Diag("# " + entry.name + " tossed before, kept");
      continue;
    }
    TossPacket(t, directory, entry.name);
  }
  ShowSummary(TossSummaryLines(t.toss.summary));
}

}  // namespace vorlix
