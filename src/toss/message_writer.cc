// The mail file writer: a tossed message becomes a Pegasus Mail message file.
#include "toss/message_writer.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "areas/areas.h"
#include "base/hex_text.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "durable/staged_files.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "platform/platform.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/toss_context.h"
#include "users/recipient.h"

namespace vorlix {

namespace {

// Bytes gathered before they are handed to the file.
constexpr size_t kOutputBlock = 32768;

const char kEchomailExtension[] = ".cnb";
const char kNetmailExtension[] = ".cnm";

std::string UpperLetter(const NlsState& nls, char c) { return UpperText(nls, std::string_view(&c, 1)); }

const std::string& Hdr(TossContext& t, HeaderName name) { return t.run.headerNames[name]; }

// A header line never breaks in two: a CR or LF in a packet text would start
// a line of its own choosing.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// A message file that grows past this is created there and then and written
// in blocks, so that a huge message does not sit in memory; a smaller one is
// handed to the file system whole once it is complete, and written by its
// writers while the next message is converted.
constexpr size_t kStagedMessageMost = size_t{256} << 10;

// Creates the temporary file of `m` exclusively: under its own number, or
// (afterTaken: its temporary name proved to be another program's file) under
// the next free one, every number passed over counting as one renaming, as
// when the choice of a number finds it taken. Other errors are returned with
// *path the name tried.
DosError CreateUnderFreeNumber(TossContext& t, PendingMessage& m, bool afterTaken, std::unique_ptr<ByteFile>* file,
                               std::string* path) {
  const FilingTarget target = t.filing.targets[m.target];
  uint32_t number = m.number;
  bool own = !afterTaken;  // its own number is reserved for it, so not free
  if (afterTaken) {
    ++number;
    ++t.run.renamingCount;
  }
  for (;; own = false) {
    if (!own) {
      const uint32_t free = FreeNumber(t, target.directory, target.extension, number);
      t.run.renamingCount = static_cast<uint16_t>(t.run.renamingCount + (free - number));
      number = free;
    }
    *path = TemporaryFileName(target.directory, number);
    const DosError rc = Os().files().Open(*path, OpenMode::kCreateNew, file);
    if (rc == kDosFileExists) {  // someone else's file: the next number
      ++number;
      ++t.run.renamingCount;
      continue;
    }
    if (rc != kDosOk) return rc;
    TakeNumber(t, target.directory, target.extension, number);
    m.number = number;
    return kDosOk;
  }
}

// The message has grown too big to be staged whole: its file is made now.
void OpenMessageFile(TossContext& t, IncomingMessage& message) {
  FilingState& f = t.filing;
  std::string path;
  const DosError rc = CreateUnderFreeNumber(t, f.writing, false, &message.output, &path);
  if (rc != kDosOk) {
    ShowOpenError(rc, path);
    StopRun();
  }
  message.outputPath = path;
  f.writingCreated = true;
}

void PushOutput(TossContext& t, IncomingMessage& message) {
  std::string& out = t.filing.output;
  if (out.empty()) return;
  if (!message.output) OpenMessageFile(t, message);
  int rc = message.output->Write(out.data(), out.size());
  if (rc != kDosOk) IoErrorStop(rc);
  out.clear();
}

// The file written again, at once, under the next free number; its place in
// the pending files and in the sync round stays.
DosError RewriteUnderNextNumber(TossContext& t, PendingMessage& m, uint64_t ticket, const std::string& bytes,
                                std::string* path, bool* created) {
  std::unique_ptr<ByteFile> file;
  *created = false;
  DosError rc = CreateUnderFreeNumber(t, m, true, &file, path);
  if (rc != kDosOk) return rc;
  *created = true;
  rc = file->Write(bytes.data(), bytes.size());
  const DosError closed = file->Close();
  if (rc == kDosOk) rc = closed;
  if (rc != kDosOk) {
    (void)Os().files().Remove(*path);
    return rc;
  }
  rc = Os().files().SetAttributes(*path, 0);
  if (rc != kDosOk) Diag("# attributes of " + *path + " not cleared, error " + NumberText(rc));
  Os().files().SyncLater(*path, ticket);
  return kDosOk;
}

std::string PacketName(TossContext& t) {
  const std::string& path = t.toss.packetPath;
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Nothing of the packet is filed: it stays whole in the inbound directory.
void RefusePacket(TossContext& t, const std::string& reason) {
  t.filing.packetRefused = true;
  t.toss.keepPacket = true;
  DiscardPendingMessages(t);
  ReportFilingLine("+++ " + reason + ": packet " + PacketName(t) + " kept for a later run");
}

// Two scans of the line, not one search of the pair per byte.
bool HasLineBreak(std::string_view text) {
  return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

// Copied only when a CR or LF has to go.
void DirectLine(TossContext& t, IncomingMessage& message, const std::string& text) {
  if (HasLineBreak(text)) {
    WriteFileLine(t, message, OneLine(text));
  } else {
    WriteFileLine(t, message, text);
  }
}

void EncodedLine(TossContext& t, IncomingMessage& message, MessageSummary& summary, const std::string& text) {
  if (HasLineBreak(text)) {
    WriteMessageLine(t, OneLine(text), summary, message);
  } else {
    WriteMessageLine(t, text, summary, message);
  }
}

void WriteHeader(TossContext& t, IncomingMessage& message, MessageSummary& summary, const std::string& topic) {
  const GatewayConfig& config = t.config;
  const RunState& run = t.run;
  const bool netmail = summary.areaTag.empty();
  const bool eightBit = t.toss.reader.buffer.eightBitSeen;
  const std::string quotedFrom = "\"" + message.fromName + "\"";

  DirectLine(t, message, Hdr(t, kHdrReceived) + ": from " + config.mailExchangeAddress + " by " +
                          run.fileServerName + " (Vorlix " + kVersionText + "); " + LogStampText() + " " +
                          config.timeZone);
  if (!summary.path.empty()) {
    DirectLine(t, message, Hdr(t, kHdrReceived) + ": from " + summary.path + "; " + message.packetDateText);
  }
  EncodedLine(t, message, summary, "To:   " + message.toName);
  if (!netmail) EncodedLine(t, message, summary, Hdr(t, kHdrNewsgroups) + ": " + summary.areaTag);
  std::string from = quotedFrom + "@" + message.originText;
  if (run.gatewayInUse) from = config.gatewayName + "/" + from;
  EncodedLine(t, message, summary, Hdr(t, kHdrFrom) + ":  " + from);
  if (!run.noticeboardsMissing) EncodedLine(t, message, summary, "Reply-to: " + quotedFrom + "NB:" + topic);
  if (!config.internetGateway.empty()) {
    EncodedLine(
        t, message, summary,
        "Sender: " + ExpandSenderTemplate(t.users.nls, config.internetGateway, message.origin, message.fromName));
  }
  if (summary.hasOrigin) {
    EncodedLine(t, message, summary,
                (config.originToOrganization ? "Organization: " : "Comment: ") + summary.originLine);
  }
  // The zone the message itself gives for its date, else the configured one.
  std::string zone = TzutcZone(summary.tzutc);
  if (zone.empty()) zone = config.timeZone;
  EncodedLine(t, message, summary, Hdr(t, kHdrDate) + ": " + message.messageDateText + " " + zone);
  EncodedLine(t, message, summary, Hdr(t, kHdrSubject) + ": " + message.subject);
  if (!summary.tearText.empty()) EncodedLine(t, message, summary, Hdr(t, kHdrXMailer) + ": " + summary.tearText);
  if (summary.currentArea->mime) {
    DirectLine(t, message, Hdr(t, kHdrMimeVersion) + ": 1.0");
    const TextCharset& text = summary.textCharset;
    const std::string charset = !eightBit                                 ? std::string("US-ASCII")
                                : text.kind == TextCharset::kMimeCharset ? text.charset
                                                                          : CurrentCharset(t.translation);
    DirectLine(t, message, Hdr(t, kHdrContentType) + ": text/plain; charset=" + charset);
    DirectLine(t, message, Hdr(t, kHdrContentTransferEncoding) + (eightBit ? ": Quoted-printable" : ": 7BIT"));
  }
  if (!summary.msgid.empty()) DirectLine(t, message, "Message-ID: " + MessageIdText(summary.msgid));
  if (!summary.reply.empty()) DirectLine(t, message, "In-Reply-To: " + MessageIdText(summary.reply));
  DirectLine(t, message, "");
}

void EmitPhysical(TossContext& t, IncomingMessage& message, std::string_view text) { WriteFileLine(t, message, text); }

// The tables that read the message's texts: those of the code page it
// declares, else of its area. A text in a MIME charset is read through the
// tables of a code page that reaches the charset, the area's own first. A
// UTF-8 text is written in the area's own sets: its MIME charset in the
// quoted-printable body, the replacement texts of its code page elsewhere.
void LoadTextTables(TossContext& t, MessageSummary& summary) {
  const AreaEntry& area = *summary.currentArea;
  TextCharset& text = summary.textCharset;
  text = DeclaredCharset(summary.chrs, summary.codepage, area.codePage);
  if (text.kind == TextCharset::kMimeCharset) {
    NactiSNMPtable(t.translation, area.codePage);
    NactiMIMEtable(t.translation, text.charset);
    if (CurrentCharset(t.translation) != text.charset) {
      NactiSNMPtable(t.translation, text.codePage);
      NactiMIMEtable(t.translation, text.charset);
    }
    return;
  }
  NactiSNMPtable(t.translation, text.kind == TextCharset::kCodePage ? text.codePage : area.codePage);
  // The charset of the loaded code page by its name (what " " stands for), so
  // that tables already loaded for it are kept instead of read per message.
  if (area.mime) NactiMIMEtable(t.translation, CodePageCharsetName(LoadedCodePage(t.translation)));
  if (text.kind == TextCharset::kUtf8) {
    summary.utf8Plain = Utf8Target{};
    summary.utf8Plain.replaced = CodePageCharacters(LoadedCodePage(t.translation));
    summary.utf8Quoted = summary.utf8Plain;
    // US-ASCII when the area's charset table could not be loaded: no 8-bit bytes.
    if (area.mime) summary.utf8Quoted.bytes = CharsetCharacters(CurrentCharset(t.translation));
  }
}

// A UTF-8 line in the area's set. A body line cut at the right margin
// (wrapped) inside a word may end in the first bytes of a character: they
// wait for the rest, which begins the next line.
std::string Utf8Line(TossContext& t, std::string_view line, bool quoted, bool wrapped, MessageSummary& summary) {
  std::string whole = summary.utf8Pending;
  whole.append(line);
  summary.utf8Pending.clear();
  if (wrapped) {
    const size_t tail = Utf8PendingTail(whole);
    summary.utf8Pending = whole.substr(whole.size() - tail);
    whole.resize(whole.size() - tail);
  }
  return Utf8ToTarget(t.translation, whole, quoted ? summary.utf8Quoted : summary.utf8Plain);
}

// A header line with 8-bit bytes in a set the message declares other than
// its area's code page: transliterated even over a 7-bit body, since its raw
// bytes would read as other letters.
bool ForeignHeaderText(std::string_view line, const MessageSummary& summary) {
  const TextCharset& text = summary.textCharset;
  if (text.kind == TextCharset::kUndeclared || summary.currentArea == nullptr) return false;
  if (text.kind == TextCharset::kCodePage && text.codePage == summary.currentArea->codePage) return false;
  for (char c : line) {
    if (static_cast<uint8_t>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

CreateResult CreateMessageFile(TossContext& t, const std::string& directory, const std::string& extension,
                               IncomingMessage& message) {
  const uint32_t number = message.messageNumber;
  // The directory's message files were listed at its first message: a name
  // that another program gives meanwhile is found by the no-replace rename,
  // which then takes the next number.
  if (NumberTaken(t, directory, extension, number)) return CreateResult::kExists;
  // The file itself is made when the message is complete (or grows big); a
  // temporary name that proves to be someone else's file then takes the
  // next number.
  TakeNumber(t, directory, extension, number);  // reserved until the file gets its name
  FilingState& f = t.filing;
  f.writing = PendingMessage{TargetOf(t, directory, extension), number};
  f.writingOpen = true;
  f.writingCreated = false;
  f.writingNotice.reset();
  f.output.clear();
  message.output.reset();
  message.outputPath = TemporaryFileName(directory, number);
  return CreateResult::kCreated;
}

bool ZapisHlavicky(TossContext& t, IncomingMessage& message, MessageSummary& summary) {
  Trace("ZapisHlavicky ");
  summary.headerMode = true;
  const GatewayConfig& config = t.config;
  const bool netmail = summary.areaTag.empty();
  std::string directory;
  std::string topic;
  bool toBadBoard = false;
  if (netmail) {
    directory = Cut(DlouheJmeno2NewMailDir(t.users, t.recipient, message.toName), kNewMailDirectoryMax);
    AreaEntry& area = summary.netmailArea;
    area = AreaEntry{};
    area.directory = directory;
    area.codePage = config.defaultCodePage;
    area.mime = config.useMime;
    Assign(area.boss, config.mailExchangeAddress, kAreaBossMax);
    summary.currentArea = &area;
    if (directory.empty()) {
      // An empty directory would put the file in the root of the disk.
      RefusePacket(t, "No new-mail directory for " + message.toName);
      return false;
    }
  } else {
    AreaLookup target = Area2Dir(t.users.nls, t.areas, t.config, summary.areaTag);
    if (target.directory.empty()) {
      target = Area2Dir(t.users.nls, t.areas, t.config, "");
      toBadBoard = true;
    }
    if (target.directory.empty() || target.entry == nullptr) {
      RefusePacket(t, "No noticeboard for area " + summary.areaTag + ", nor a board for bad messages");
      return false;
    }
    directory = target.directory;
    summary.currentArea = target.entry;
    topic = Cut(target.entry->topic, kAreaTopicMax);
  }

  LoadTextTables(t, summary);

  RemoveLeftoverFiles(t.durable, directory);
  const std::string extension = netmail ? kNetmailExtension : kEchomailExtension;
  // Every number passed over counts as one renaming, also those that a run
  // of taken numbers skips in one step.
  for (;;) {
    const uint32_t free = FreeNumber(t, directory, extension, message.messageNumber);
    t.run.renamingCount = static_cast<uint16_t>(t.run.renamingCount + (free - message.messageNumber));
    message.messageNumber = free;
    if (CreateMessageFile(t, directory, extension, message) == CreateResult::kCreated) break;
    ++message.messageNumber;
    ++t.run.renamingCount;
  }
  MessageTally& filed = t.toss.packetFiled;
  if (netmail) {
    ++filed.netmail;
  } else if (toBadBoard) {
    ++filed.badBoard;
  } else {
    ++filed.perArea[summary.currentArea->tag];
  }
  WriteHeader(t, message, summary, topic);

  if (netmail && config.broadcast && t.run.netWarePresent) {
    t.filing.writingNotice =
        PendingNotice{0, t.recipient.resolvedUser, BroadcastNotice(t.users.nls, message.fromName, message.subject)};
  }
  return true;
}

void WriteMessageLine(TossContext& t, std::string_view line, MessageSummary& summary, IncomingMessage& message) {
  const bool mime = summary.currentArea != nullptr && summary.currentArea->mime;
  if (!t.toss.reader.buffer.eightBitSeen && !(summary.headerMode && ForeignHeaderText(line, summary))) {
    // Declared 7BIT, so an "=" is text: the line stays as the reader wrapped
    // it at the right margin.
    EmitPhysical(t, message, line);
    return;
  }
  const bool quoted = !summary.headerMode && mime;
  // A text in a MIME charset is quoted as it is; transliterated, it goes
  // through the code page its tables reach. UTF-8 becomes the bytes of the
  // area's charset (quoted) or 7-bit text (transliterated) first.
  std::string utf8Converted;
  const bool utf8 = summary.textCharset.kind == TextCharset::kUtf8;
  if (utf8) {
    const bool wrapped = !summary.headerMode && t.toss.reader.buffer.lineWrapped;
    utf8Converted = Utf8Line(t, line, quoted, wrapped, summary);
    line = utf8Converted;
  }
  const bool asIs = (utf8 && quoted) || summary.textCharset.kind == TextCharset::kMimeCharset;
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string& out = t.filing.lineOut;
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    // A run of 7-bit bytes (no "=" when quoted) goes over as it is, cut
    // where the byte-by-byte rules below would cut it.
    size_t run = i;
    while (run < line.size() && static_cast<uint8_t>(line[run]) < 0x80 && !(quoted && line[run] == '=')) ++run;
    while (i < run) {
      if (quoted && out.size() >= kQpLineMax) {
        out += '=';
        EmitPhysical(t, message, out);
        out.clear();
      }
      const size_t room = quoted ? kQpLineMax - out.size() : kPhysicalLineMax + 1 - out.size();
      const size_t take = std::min(room, run - i);
      out.append(line.substr(i, take));
      i += take;
      if (out.size() > kPhysicalLineMax) {
        EmitPhysical(t, message, out);
        out.clear();
      }
    }
    if (i == line.size()) break;
    const uint8_t c = static_cast<uint8_t>(line[i++]);
    if (quoted) {
      if (out.size() + 3 > kQpLineMax) {
        out += '=';
        EmitPhysical(t, message, out);
        out.clear();
      }
      const uint8_t value = c == '=' || asIs ? c : CodePageToCharset(t.translation, c);
      out += '=';
      out += kHexDigits[value >> 4];
      out += kHexDigits[value & 0xF];
    } else {
      out += CharReplacement(t.translation, asIs ? CharsetToCodePage(t.translation, c) : c);
    }
    if (out.size() > kPhysicalLineMax) {
      EmitPhysical(t, message, out);
      out.clear();
    }
  }
  EmitPhysical(t, message, out);
}

std::string ExpandSenderTemplate(const NlsState& nls, std::string_view templateText, const FidoAddress& origin,
                                 std::string_view name) {
  const size_t space = name.find(' ');
  const std::string first(name.substr(0, space));
  const std::string rest = space == std::string_view::npos ? std::string() : Trim(name.substr(space + 1));
  std::string out;
  for (size_t i = 0; i < templateText.size(); ++i) {
    if (templateText[i] != '~') {
      out += templateText[i];
      continue;
    }
    if (++i >= templateText.size()) break;
    const std::string letter = UpperLetter(nls, templateText[i]);
    if (letter == "1" || letter == "F") {
      out += first;
    } else if (letter == "2" || letter == "L") {
      out += rest;
    } else if (letter == "A") {
      out += "p" + std::to_string(origin.point) + ".f" + std::to_string(origin.node) + ".n" +
             std::to_string(origin.net) + ".z" + std::to_string(origin.zone);
    }
  }
  return Cut(out, kTextMax);
}

std::string BroadcastNotice(const NlsState& nls, std::string_view fromName, std::string_view subject) {
  const std::string& text = MessageText(29);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '~') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) break;
    const std::string letter = UpperLetter(nls, text[i]);
    if (letter == "F") out += fromName;
    if (letter == "S") out += subject;
  }
  return Cut(out, kTextMax);
}

std::string TzutcZone(std::string_view value) {
  std::string_view v = value.substr(0, value.find(' '));
  char sign = '+';
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    sign = v[0];
    v.remove_prefix(1);
  }
  if (v.size() != 4) return "";
  for (char c : v) {
    if (c < '0' || c > '9') return "";
  }
  const int hours = (v[0] - '0') * 10 + (v[1] - '0');
  const int minutes = (v[2] - '0') * 10 + (v[3] - '0');
  if (hours > 23 || minutes > 59) return "";
  // No zone is behind UTC by nothing: "-0000" would claim an unknown zone.
  if (hours == 0 && minutes == 0) sign = '+';
  return sign + std::string(v);
}

std::string MessageIdText(std::string_view value) {
  const size_t space = value.find(' ');
  std::string_view address = space == std::string_view::npos ? std::string_view() : value.substr(0, space);
  std::string_view serial = space == std::string_view::npos ? value : value.substr(space + 1);
  auto part = [](std::string_view text) {
    text = text.substr(0, kMessageIdPartMax);
    return std::string(text.substr(0, text.find('@')));
  };
  return "<" + part(serial) + "@" + part(address) + ">";
}

void WriteFileLine(TossContext& t, IncomingMessage& message, std::string_view text) {
  std::string& out = t.filing.output;
  out.append(text);
  out.append("\r\n");
  if (out.size() >= (message.output ? kOutputBlock : kStagedMessageMost)) PushOutput(t, message);
}

void CloseMessageFile(TossContext& t, IncomingMessage& message) {
  FilingState& f = t.filing;
  if (!f.writingOpen) return;
  const uint64_t ticket = f.pending.size();  // its place in the packet's batch and sync round
  DosError staged = kDosOk;
  if (message.output) {
    PushOutput(t, message);
    int rc = message.output->Close();
    message.output.reset();
    if (rc != kDosOk) IoErrorStop(rc);
    // Files written by the toss are never sent back out by the scan.
    rc = Os().files().SetAttributes(message.outputPath, 0);
    if (rc != kDosOk) Diag("# attributes of " + message.outputPath + " not cleared, error " + NumberText(rc));
    Os().files().SyncLater(message.outputPath, ticket);
  } else {
    // Copied, so that the buffer keeps its size for the next message.
    staged = Os().files().StageNewFile(StagedFile{message.outputPath, f.output, 0, ticket});
    f.output.clear();
  }
  if (f.writingNotice) {
    f.writingNotice->message = f.pending.size();
    f.notices.push_back(std::move(*f.writingNotice));
    f.writingNotice.reset();
  }
  f.pending.push_back(f.writing);
  f.writingOpen = false;
  f.writingCreated = false;
  // A file staged before failed: the run stops now, not after the packet.
  if (staged != kDosOk) JoinStagedMessages(t, StagedJoin::kStopOnError);
}

void JoinStagedMessages(TossContext& t, StagedJoin join) {
  std::vector<StageFailure> failures = Os().files().JoinStaged();
  if (failures.empty()) return;
  FilingState& f = t.filing;
  std::vector<uint64_t> lost;  // pending files of which nothing of ours is there
  DosError stop = kDosOk;
  bool stopWriting = false;  // the error came writing the file, not creating it
  std::string stopPath;
  for (StageFailure& failure : failures) {
    if (failure.ticket >= f.pending.size()) continue;
    if (failure.error == kDosOk) {
      Diag("# attributes of " + failure.path + " not cleared, error " + NumberText(failure.attributesError));
      continue;
    }
    if (failure.error == kDosFileExists && join == StagedJoin::kStopOnError && stop == kDosOk) {
      std::string path;
      bool created = false;
      const DosError rc =
          RewriteUnderNextNumber(t, f.pending[failure.ticket], failure.ticket, failure.bytes, &path, &created);
      if (rc == kDosOk) continue;
      failure.error = rc;
      failure.created = created;
      failure.path = path;
    }
    lost.push_back(failure.ticket);
    if (stop == kDosOk && failure.error != kDosFileExists) {
      stop = failure.error;
      stopWriting = failure.created;
      stopPath = failure.path;
    }
  }
  // Tickets come in order: erased from the back, the others keep their places.
  for (auto it = lost.rbegin(); it != lost.rend(); ++it) {
    f.pending.erase(f.pending.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  if (join == StagedJoin::kQuiet || stop == kDosOk) return;
  if (stopWriting) IoErrorStop(stop);
  ShowOpenError(stop, stopPath);
  StopRun();
}

}  // namespace vorlix
