// ZpracujZpravu: one Pegasus Mail message file into packed messages of the
// open outbound packet, one per recipient of its "To" header.
#include "scan/outgoing.h"
#include "scan/scan.h"

#include <array>
#include <memory>

#include "base/hex_text.h"
#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "base/text_utils.h"
#include "config/config.h"
#include "names/address.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "nls/unicode_text.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "packet/packet_writer.h"
#include "platform/platform.h"
#include "report/output.h"
#include "scan/encoded_words.h"
#include "scan/kludge_values.h"
#include "scan/message_serial.h"
#include "users/address_conversion.h"

namespace vorlix {

namespace {

constexpr size_t kNone = std::string::npos;

// What one reading of the message file's headers gives for recipient k.
struct HeaderItems {
  std::string destination;  // kAddressTextMax
  std::string toName;       // kFidoNameMax
  std::string fromName;     // kFidoNameMax
  std::string subject;      // kSubjectMax
  std::string mailer;       // kMailerMax
  std::string charset;      // kCharsetFieldMax
  bool decode = false;      // quoted-printable
  bool dateSeen = false;    // a "Date" header read as a date
  std::string dateText;     // kOutgoingDateMax
  bool recipientFound = false;  // the k-th element of a "To" header was not empty
  bool more = false;            // that header has further elements
};

// A line of the message file; a read error ends the run.
bool ReadFileLine(TextReader& reader, std::string* line) {
  int error = kDosOk;
  if (reader.ReadLine(line, &error)) return true;
  if (error != kDosOk) IoErrorStop(error);
  return false;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsDigits(std::string_view s, size_t minimum, size_t maximum) {
  if (s.size() < minimum || s.size() > maximum) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

unsigned DigitsValue(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// 1..12 for a three-letter English month name in any case, 0 otherwise.
unsigned MonthOfName(std::string_view token) {
  if (token.size() != 3) return 0;
  for (unsigned m = 0; m < MonthNames.size(); ++m) {
    std::string_view name = MonthNames[m];
    bool same = true;
    for (size_t i = 0; i < 3; ++i) same = same && AsciiLower(token[i]) == AsciiLower(name[i]);
    if (same) return m + 1;
  }
  return 0;
}

std::string FidoDate(unsigned day, unsigned month, unsigned year, unsigned hour, unsigned minute,
                     unsigned second) {
  if (month < 1 || month > 12) month = 1;
  std::string text;
  text.reserve(kOutgoingDateMax);
  text += TwoDigitText(day);
  text += ' ';
  text += MonthNames[month - 1];
  text += ' ';
  text += TwoDigitText(year % 100);
  text += "  ";
  text += TwoDigitText(hour);
  text += ':';
  text += TwoDigitText(minute);
  text += ':';
  text += TwoDigitText(second);
  return text;
}

// Trim without a copy: spaces off both ends.
std::string_view TrimmedView(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == kNone) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The first words of s (split at spaces and tabs) into *words; how many there
// are, counting no further than words->size().
template <size_t N>
size_t Words(std::string_view s, std::array<std::string_view, N>* words) {
  size_t count = 0;
  size_t i = 0;
  while (i < s.size() && count < N) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) (*words)[count++] = s.substr(start, i - start);
  }
  return count;
}

// "zone:net/node" of an address, its point left out (for ^AINTL).
std::string AddressWithoutPoint(const FidoAddress& a) {
  return NumberText(a.zone) + ":" + NumberText(a.net) + "/" + NumberText(a.node);
}

// A NUL byte would end the packed message early and leave the rest of the
// packet unreadable to its receiver: raw NULs and, when decoding, "=00"
// escapes are left out.
std::string WithoutNul(std::string_view line, bool decode) {
  std::string clean;
  clean.reserve(line.size());
  for (char c : line) {
    if (c != '\0') clean += c;
  }
  if (!decode || clean.find("=00") == kNone) return clean;
  std::string out;
  out.reserve(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] == '=' && i + 2 < clean.size() && IsHexDigit(clean[i + 1]) && IsHexDigit(clean[i + 2])) {
      if (clean[i + 1] != '0' || clean[i + 2] != '0') out.append(clean, i, 3);
      i += 2;
    } else {
      out += clean[i];
    }
  }
  return out;
}

// The header loop (with its line read ahead by the recipient extraction).
// False when the message came from this gateway.
bool ReadHeaders(ScanContext& c, TextReader& reader, int k, bool netmail, HeaderItems& items) {
  const auto& names = c.run.headerNames;
  auto readLine = [&reader](std::string* line) { return ReadFileLine(reader, line); };
  std::string line;
  bool pending = false;
  bool receivedSeen = false;
  for (;;) {
    if (!pending && !ReadFileLine(reader, &line)) return true;
    pending = false;
    if (line.size() > kMessageFileLineMax) line.resize(kMessageFileLineMax);
    line.resize(line.find_last_not_of(' ') + 1);  // npos + 1 == 0: a line of spaces is empty
    if (line.empty()) return true;
    size_t colon = line.find(':');
    if (colon == kNone) continue;
    const std::string name = UpperText(c.users.nls, std::string_view(line).substr(0, colon));
    const std::string value = Trim(std::string_view(line).substr(colon + 1));

    if (name == names[kHdrReceived] && !receivedSeen) {
      receivedSeen = true;
      if (UpperText(c.users.nls, value).find("VORLIX") != kNone) return false;
    }
    if (name == names[kHdrSubject]) Assign(items.subject, DecodeEncodedWords(c.translation, value), kSubjectMax);
    if (name == names[kHdrFrom]) {
      if (DiagnosticsOn()) Diag("# {" + line + "}");
      Assign(items.fromName, DecodeEncodedWords(c.translation, PrevedAdresuFrom(c.users, value)), kFidoNameMax);
    }
    if (name == names[kHdrXMailer]) Assign(items.mailer, value, kMailerMax);
    // An empty or unreadable date leaves the file's time to date the message:
    // a raw copy is no date a peer can read.
    if (name == names[kHdrDate] && InternetDateToFido(value, &items.dateText)) items.dateSeen = true;
    if (name == names[kHdrTo]) {
      if (DiagnosticsOn()) Diag("# {" + line + "}");
      RecipientElement element = ExtractRecipient(value, k, readLine);
      items.more = element.more;
      if (element.text.empty()) {
        if (element.linePending) {
          line = element.pendingLine;
          pending = true;
        }
        continue;
      }
      items.recipientFound = true;
      if (!netmail) {
        Assign(items.toName, DecodeEncodedWords(c.translation, element.text), kFidoNameMax);
      } else {
        std::string destination;
        Assign(items.toName,
               DecodeEncodedWords(c.translation, PrevedAdresuTo(c.users.nls, c.config, element.text, &destination)),
               kFidoNameMax);
        Assign(items.destination, destination.empty() ? c.config.mailExchangeAddress : destination,
               kAddressTextMax);
      }
    }
    if (name == names[kHdrNewsgroups]) {
      if (DiagnosticsOn()) Diag("# {" + line + "}");
      size_t first = value.find('"');
      if (first != kNone) {
        size_t second = value.find('"', first + 1);
        if (second == kNone) {
          items.toName.clear();
        } else {
          Assign(items.toName, DecodeEncodedWords(c.translation, std::string_view(value).substr(first + 1, second - first - 1)),
                 kFidoNameMax);
        }
      }
    }
    if (name == names[kHdrMimeVersion]) items.decode = true;
    if (name == names[kHdrContentType]) {
      bool present = false;
      std::string charset = CharsetParameter(c.users.nls, value, &present);
      if (!present) {
        items.decode = false;
      } else {
        // A name too long for any charset selects none (US-ASCII) rather than a cut one.
        items.charset = charset.size() > kCharsetFieldMax ? "US-ASCII" : charset;
      }
    }
    if (name == names[kHdrContentTransferEncoding] && UpperText(c.users.nls, value) != "QUOTED-PRINTABLE") {
      items.decode = false;
    }
  }
}

// The 8-bit bytes of a line as they stand (not "=XX" escapes) through
// CharsetToCodePage: a body declared in a charset is in it whatever its
// transfer encoding. False when the line has none.
bool TranslateEightBit(const TranslationState& translation, std::string_view text, std::string* translated) {
  size_t first = 0;
  while (first < text.size() && static_cast<uint8_t>(text[first]) < 128) ++first;
  if (first == text.size()) return false;
  translated->assign(text);
  for (size_t i = first; i < translated->size(); ++i) {
    const uint8_t c = static_cast<uint8_t>((*translated)[i]);
    if (c >= 128) (*translated)[i] = static_cast<char>(CharsetToCodePage(translation, c));
  }
  return true;
}

// One body line of a UTF-8 message in the loaded code page. A character
// whose bytes a soft line break parts is completed by the next line.
void PutUtf8Line(PacketBuffer& out, const TranslationState& translation, std::string_view text, bool decode, bool joined, const Utf8Target& target,
                 std::string* pending) {
  std::string bytes = *pending + (decode ? QuotedPrintableBytes(text) : std::string(text));
  pending->clear();
  if (joined) {
    const size_t tail = Utf8PendingTail(bytes);
    pending->assign(bytes, bytes.size() - tail, tail);
    bytes.resize(bytes.size() - tail);
  }
  PutText(out, Utf8ToTarget(translation, bytes, target));  // NULs left out
}

// The body lines of the message file, then the closing lines and the NUL.
// utf8: the target of a UTF-8 text (nullptr for any other).
void WriteBody(PacketBuffer& out, const TranslationState& translation, TextReader& reader, bool decode, bool translate,
               const Utf8Target* utf8, const std::string& mailer,
               const std::string& originLine) {
  std::string line;
  std::string cleaned;     // only a line with something to leave out is copied
  std::string translated;  // only a line with 8-bit bytes to translate
  std::string pending;     // UTF-8: the first bytes of a character parted by a soft break
  bool joined = false;
  while (ReadFileLine(reader, &line)) {
    std::string_view text = line;
    const size_t last = text.find_last_not_of(' ');
    text = last == kNone ? std::string_view() : text.substr(0, last + 1);
    if (utf8 != nullptr) {
      joined = decode && !text.empty() && text.back() == '=';
      PutUtf8Line(out, translation, text, decode, joined, *utf8, &pending);
      if (!joined) PutText(out, "\r");
      continue;
    }
    if (translate && TranslateEightBit(translation, text, &translated)) text = translated;
    // Undecoded, PutText leaves NULs out by itself.
    if (decode && (text.find('\0') != kNone || text.find("=00") != kNone)) {
      cleaned = WithoutNul(text, decode);
      text = cleaned;
    }
    PutTextDecoded(out, text, decode, translation);
    joined = decode && !text.empty() && text.back() == '=';
    if (!joined) PutText(out, "\r");
  }
  if (!pending.empty()) PutText(out, "?");  // a character cut off by the end of the text
  // A soft break on the last line must not pull the tear line into the text.
  if (joined) PutText(out, "\r");
  PutLine(out, "--- " + mailer);
  PutLine(out, std::string("--- Vorlix ") + kVersionText);
  PutLine(out, "   >>> TEST OF NEW SOFTWARE <<<");
  PutLine(out, " * Origin: " + originLine);
  FinishBuffer(out);
}

// Steps 4 to 13 for one recipient: the reader stands at the body.
void WriteMessage(ScanContext& c, TextReader& reader, const std::string& areaTag,
                  uint32_t fileDosDateTime, HeaderItems& items) {
  const GatewayConfig& config = c.config;
  const bool netmail = areaTag.empty();

  // UTF-8 has no byte table: its characters are looked up in the code page.
  const bool utf8 = items.charset == "UTF-8";
  Utf8Target utf8Target;
  if (utf8) utf8Target.bytes = CodePageCharacters(LoadedCodePage(c.translation));
  if (!items.charset.empty() && !utf8) {
    NactiMIMEtable(c.translation, items.charset);
  } else if (items.decode) {
    NactiMIMEtable(c.translation, "US-ASCII");  // not the tables of whatever message came before
  }

  FidoAddress destination = RozlozFidoAdresu(items.destination, config.addressDefaults);
  if (destination.zone == 0) destination = RozlozFidoAdresu(config.mailExchangeAddress, config.addressDefaults);
  const FidoAddress own = RozlozFidoAdresu(config.address, config.addressDefaults);

  PackedMessageHeader header;
  header.messageType = kMessageTypePacked;
  header.originNode = own.node;
  header.originNet = own.net;
  header.destinationNode = destination.node;
  header.destinationNet = destination.net;
  header.attribute = 0;
  header.cost = 0;
  SetMessageDateText(header, items.dateSeen ? items.dateText : DosDateTimeToFido(fileDosDateTime));

  // Each copy its own serial: peers drop a second message of the same id.
  std::string msgid = Cut(config.address + " " + HexLong(NextMessageSerial(c.serials, c.run.programDirectory)), kKludgeValueMax);

  if (items.toName.empty()) items.toName = "All";
  std::string originLine = Cut(config.originText + " (" + config.address + ")", kKludgeValueMax);
  const std::string toName = Cut(items.toName, kToNameWritten);
  const std::string fromName = Cut(items.fromName, kFromNameWritten);
  // Written with the body in one piece.
  const std::string packed = PackedMessageBytes(header, toName, fromName, Cut(items.subject, kSubjectWritten));

  std::string progress = "    " + fromName + "-->" + toName + " " + (netmail ? items.destination : "");
  ShowLine(progress);  // in the console's alphabet, as every console line
  if (LogOpen()) WriteLogLine(progress);

  PacketBuffer& out = c.packet.buffer;
  OpenBuffFile(out, PacketFile(c.packet));
  PutBytes(out, packed);
  if (netmail) {
    // The addressing lines as FTS-4001 has them: no colon after the keyword,
    // and a point line only for an address that is a point.
    PutLine(out, "\x01" "INTL " +
                     Cut(AddressWithoutPoint(destination) + " " + AddressWithoutPoint(own), kKludgeValueMax));
    if (own.point != 0) PutLine(out, "\x01" "FMPT " + Cut(NumberText(own.point), kKludgeValueMax));
    if (destination.point != 0) PutLine(out, "\x01" "TOPT " + Cut(NumberText(destination.point), kKludgeValueMax));
  } else {
    PutLine(out, "AREA:" + areaTag);
  }
  PutLine(out, "\x01" "MSGID: " + msgid);
  // The code page the text was converted to, and the zone of its date.
  if (std::string chrs = ChrsValue(LoadedCodePage(c.translation)); !chrs.empty()) PutLine(out, "\x01" "CHRS: " + chrs);
  if (std::string zone = TzutcValue(config.timeZone); !zone.empty()) PutLine(out, "\x01" "TZUTC: " + zone);
  WriteBody(out, c.translation, reader, items.decode, !items.charset.empty(), utf8 ? &utf8Target : nullptr,
            items.mailer, originLine);
}

}  // namespace

int ZpracujZpravu(ScanContext& c, const std::string& directory, const std::string& fileName, const std::string& areaTag,
                  uint32_t fileDosDateTime) {
  if (TraceOn()) Trace("ZpracujZpravu " + directory + " " + fileName);
  const std::string path = directory + fileName;
  if (fileDosDateTime == 0) fileDosDateTime = PackDosDateTime(Os().host().Now());
  int written = 0;
  bool more = true;
  for (int k = 1; more; ++k) {
    more = false;
    std::unique_ptr<TextReader> reader;
    if (OpenTextRead(path, &reader) != kDosOk) {
      WriteOutputLine("  " + path + " ??????");
      if (LogOpen()) WriteLogLine("  " + path + " ???");
      break;
    }
    HeaderItems items;
    Assign(items.destination, c.config.mailExchangeAddress, kAddressTextMax);
    if (!ReadHeaders(c, *reader, k, areaTag.empty(), items)) {
      (void)reader->Close();  // opened for reading: a close error changes nothing read
      (void)Os().files().SetAttributes(path, kAttrArchive);  // stays waiting; a failure shows when it is sent again
      return written;
    }
    more = items.more;
    // An empty element after the first (a trailing or doubled comma) is no recipient.
    if (k == 1 || items.recipientFound) {
      WriteMessage(c, *reader, areaTag, fileDosDateTime, items);
      ++written;
    }
    (void)reader->Close();  // everything was read: a close error changes nothing read
  }
  if (DiagnosticsOn()) FlushOutput();
  return written;
}

RecipientElement ExtractRecipient(std::string value, int k, const std::function<bool(std::string*)>& readLine) {
  RecipientElement result;
  int count = 1;
  for (;;) {
    value = Trim(value);
    if (value.empty()) {
      std::string line;
      if (!readLine(&line)) return result;
      line = Cut(line, kMessageFileLineMax);
      // A line of spaces ends the headers for the header loop, so it continues
      // nothing: taking it would read the body as recipients.
      if (!line.empty() && line.front() == ' ' && line.find_first_not_of(' ') != kNone) {
        value = line;
        continue;
      }
      result.linePending = true;
      result.pendingLine = line;
      return result;
    }
    const size_t comma = value.find(',');
    const size_t quote = value.find('"');
    const size_t paren = value.find('(');
    size_t end = comma;
    if (comma == kNone || comma > quote || comma > paren) {
      const size_t open = quote < paren ? quote : paren;
      if (open != kNone) {
        const size_t close = value.find(open == quote ? '"' : ')', open + 1);
        end = close == kNone ? kNone : value.find(',', close + 1);
      }
    }
    if (end == kNone) {
      if (count == k) result.text = value;
      return result;
    }
    if (count == k) {
      result.text = Trim(std::string_view(value).substr(0, end));
      result.more = true;
      return result;
    }
    value.erase(0, end + 1);
    ++count;
  }
}

std::string CharsetParameter(const NlsState& nls, std::string_view contentType, bool* present) {
  static const std::string kName = "CHARSET";
  const std::string up = UpperText(nls, contentType);
  *present = false;
  for (size_t at = up.find(kName); at != kNone; at = up.find(kName, at + 1)) {
    if (at > 0 && up[at - 1] != ';' && up[at - 1] != ' ' && up[at - 1] != '\t') continue;
    size_t i = at + kName.size();
    while (i < up.size() && (up[i] == ' ' || up[i] == '\t')) ++i;
    if (i >= up.size() || up[i] != '=') continue;
    ++i;
    while (i < up.size() && (up[i] == ' ' || up[i] == '\t')) ++i;
    *present = true;
    if (i < up.size() && up[i] == '"') {
      size_t close = up.find('"', i + 1);
      return up.substr(i + 1, close == kNone ? kNone : close - i - 1);
    }
    size_t stop = up.find_first_of("; \t", i);
    return up.substr(i, stop == kNone ? kNone : stop - i);
  }
  return "";
}

bool InternetDateToFido(std::string_view dateValue, std::string* text) {
  std::string_view s = TrimmedView(dateValue);
  if (size_t comma = s.find(','); comma != kNone) s = TrimmedView(s.substr(comma + 1));
  std::array<std::string_view, 4> words;
  if (Words(s, &words) < words.size()) return false;
  if (!IsDigits(words[0], 1, 2) || !IsDigits(words[2], 2, 4)) return false;
  unsigned day = DigitsValue(words[0]);
  unsigned month = MonthOfName(words[1]);
  unsigned year = DigitsValue(words[2]);
  if (day < 1 || day > 31 || month == 0) return false;

  std::string_view time = words[3];
  std::array<std::string_view, 3> parts;
  size_t partCount = 0;
  for (size_t start = 0;;) {
    size_t colon = time.find(':', start);
    if (partCount == parts.size()) return false;  // more than three parts
    parts[partCount++] = time.substr(start, colon == kNone ? kNone : colon - start);
    if (colon == kNone) break;
    start = colon + 1;
  }
  if (partCount < 2) return false;
  if (!IsDigits(parts[0], 1, 2) || !IsDigits(parts[1], 2, 2)) return false;
  if (partCount == 3 && !IsDigits(parts[2], 2, 2)) return false;
  unsigned hour = DigitsValue(parts[0]);
  unsigned minute = DigitsValue(parts[1]);
  unsigned second = partCount == 3 ? DigitsValue(parts[2]) : 0;
  if (hour > 23 || minute > 59 || second > 60) return false;
  *text = FidoDate(day, month, year, hour, minute, second == 60 ? 59 : second);
  return true;
}

std::string DosDateTimeToFido(uint32_t v) {
  return FidoDate((v >> 16) & 31, (v >> 21) & 15, 1980 + (v >> 25), (v >> 11) & 31, (v >> 5) & 63, (v & 31) * 2);
}

}  // namespace vorlix
