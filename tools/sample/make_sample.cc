// vorlix-make-sample DIR: writes the binary files of the sample installation
// (pmgate.sys, the inbound packets, the local noticeboard messages waiting to
// be sent) into DIR, with the gateway's own packet layout code. The results
// are committed under examples/pmail/; run it again after changing them.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/limits.h"
#include "packet/packet_format.h"
#include "platform/platform.h"

namespace {

using vorlix::ByteFile;
using vorlix::kDosOk;
using vorlix::Os;

// The sample's made-up network: our point 2:999/999.1, its boss 2:999/999.
constexpr uint16_t kZone = 2;
constexpr uint16_t kNet = 999;
constexpr uint16_t kBossNode = 999;
constexpr uint16_t kOurPoint = 1;
constexpr const char kPassword[] = "SAMPLE";  // the sample vorlix.ini's value

struct Message {
  uint16_t originNode;
  uint16_t destinationNode;
  uint16_t attribute;
  std::string date;
  std::string to;
  std::string from;
  std::string subject;
  std::vector<std::string> lines;  // body lines, each written with its CR
};

// Makes the directories on the way to `path`; one that exists is fine.
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    (void)Os().files().MakeDirectory(path.substr(0, slash));  // one that exists already is what is wanted
  }
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  MakeParents(path);
  std::unique_ptr<ByteFile> file;
  int rc = Os().files().Open(path, vorlix::OpenMode::kCreate, &file);
  if (rc == kDosOk) rc = file->Write(bytes.data(), bytes.size());
  if (rc == kDosOk) rc = file->Close();
  if (rc != kDosOk) std::fprintf(stderr, "vorlix-make-sample: cannot write %s (DOS error %d)\n", path.c_str(), rc);
  return rc == kDosOk;
}

std::string Packet(const vorlix::DateTime& made, const std::vector<Message>& messages) {
  vorlix::PacketHeader h;
  h.originZone = kZone;
  h.originNet = kNet;
  h.originNode = kBossNode;
  h.destinationZone = kZone;
  h.destinationNet = kNet;
  h.destinationNode = kBossNode;
  h.destinationPoint = kOurPoint;
  h.year = made.year;
  vorlix::SetPacketMonth(h, made.month);
  h.day = made.day;
  h.hour = made.hour;
  h.minute = made.minute;
  h.second = made.second;
  vorlix::SetPacketPassword(h, kPassword);
  uint8_t raw[vorlix::kPacketHeaderSize];
  vorlix::EncodePacketHeader(h, raw);
  std::string bytes(reinterpret_cast<char*>(raw), sizeof raw);

  for (const Message& m : messages) {
    vorlix::PackedMessageHeader mh;
    mh.originNet = kNet;
    mh.originNode = m.originNode;
    mh.destinationNet = kNet;
    mh.destinationNode = m.destinationNode;
    mh.attribute = m.attribute;
    vorlix::SetMessageDateText(mh, m.date);
    uint8_t packed[vorlix::kPackedMessageHeaderSize];
    vorlix::EncodePackedMessageHeader(mh, packed);
    bytes.append(reinterpret_cast<char*>(packed), sizeof packed);
    bytes += m.to + '\0' + m.from + '\0' + m.subject + '\0';
    for (const std::string& line : m.lines) bytes += line + '\r';
    bytes += '\0';
  }
  bytes += std::string(2, '\0');  // the packet terminator
  return bytes;
}

const std::string kA = "\x01";  // kludge lines begin with ^A

// Echomail in three areas and one that the gateway does not carry.
std::vector<Message> Echomail() {
  return {
      {20,
       kBossNode,
       0,
       "15 Jan 24  20:05:11",
       "All",
       "Petr Svoboda",
       "K\xA2"
       "dov\xA0n\xA1 \x9F"
       "e\xE7tiny v paketech",
       {"AREA:CZ.PROG", kA + "MSGID: 2:999/20 65a58c1f", kA + "PID: FrobEd 2.3", kA + "CHRS: CP852 2",
        "Ahoj v\xE7ichni,", "",
        "p\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5 \xA3p\xD8l \xD4\xA0"
        "belsk\x82 \xA2"
        "dy. Kdo v\xA1, jak tenhle text",
        "doraz\xA1 do Pegasu? M\xD8lo by to b\xECt v k\xA2"
        "dov\x82 str\xA0nce 852.",
        "", "Petr", "--- FrobEd 2.3", " * Origin: Svoboda's point, Brno (2:999/20)", "SEEN-BY: 999/1 20 30 999",
        kA + "PATH: 999/20 999"}},
      {30,
       kBossNode,
       0,
       "15 Jan 24  20:41:37",
       "Petr Svoboda",
       "Jan Kral",
       "Re: K\xA2"
       "dov\xA0n\xA1 \x9F"
       "e\xE7tiny v paketech",
       {"AREA:CZ.PROG", kA + "MSGID: 2:999/30 65a594b0", kA + "REPLY: 2:999/20 65a58c1f", kA + "CHRS: CP852 2",
        " PS> Kdo v\xA1, jak tenhle text doraz\xA1 do Pegasu?", "",
        "U m\xD8 to chod\xA1, jen Origin je ob\x9F"
        "as useknut\xEC.",
        "", "--- FrobEd 2.3", " * Origin: Kral's node (2:999/30)", "SEEN-BY: 999/1 20 30 999",
        kA + "PATH: 999/30 999"}},
      {1,
       kBossNode,
       0,
       "15 Jan 24  19:12:03",
       "All",
       "Hans Mueller",
       "Nodelist segment for week 3",
       {"AREA:R50.SYSOP", kA + "MSGID: 2:999/1 65a5736b",
        "Gr\x81\xE1"
        "e aus K\x94ln: the segment is ready, size 12\xAB KB.",
        "Please send corrections by Friday.", "", "--- FrobMail 1.0", " * Origin: Region 50 coordinator (2:999/1)",
        "SEEN-BY: 999/1 999", kA + "PATH: 999/1 999"}},
      {20,
       kBossNode,
       0,
       "15 Jan 24  20:55:42",
       "All",
       "Petr Svoboda",
       "hello.txt",
       {"AREA:BINARIES", kA + "MSGID: 2:999/20 65a597fe", "The test file, uuencoded:", "",
        "section 1 of 1 of file hello.txt", "", "begin 644 hello.txt", "=2&5L;&\\@9G)O;2!T:&4@<V%M<&QE('!O:6YT+@H`",
        "`", "end", "sum -r/size 17350/80", "", "--- FrobEd 2.3", " * Origin: Svoboda's point, Brno (2:999/20)",
        "SEEN-BY: 999/1 20 999", kA + "PATH: 999/20 999"}},
      {40,
       kBossNode,
       0,
       "15 Jan 24  18:30:00",
       "All",
       "Eva Mala",
       "Wrong area, sorry",
       {"AREA:NO.SUCH.AREA", kA + "MSGID: 2:999/40 65a5696e", "This area is not carried here: the gateway files",
        "the message in the board for bad messages.", "", "--- FrobEd 2.3", " * Origin: Eva's box (2:999/40)",
        "SEEN-BY: 999/40 999", kA + "PATH: 999/40 999"}},
  };
}

// Netmail for the point's two users.
std::vector<Message> Netmail() {
  constexpr uint16_t kPrivate = 0x0001;
  return {
      {20,
       kBossNode,
       kPrivate,
       "15 Jan 24  21:02:15",
       "Jan Novak",
       "Petr Svoboda",
       "Sraz v sobotu",
       {kA + "INTL 2:999/999 2:999/20", kA + "TOPT 1", kA + "MSGID: 2:999/20 65a59977", kA + "CHRS: CP852 2",
        "Ahoj Honzo, v sobotu v 18:00 u n\xA0"
        "dra\xA7\xA1. P\xFDijde\xE7?",
        "", "Petr", "--- FrobEd 2.3"}},
      {kBossNode,
       kBossNode,
       kPrivate,
       "15 Jan 24  21:10:00",
       "Pavla Dvorakova",
       "Sysop 999/999",
       "Welcome to the point",
       {kA + "INTL 2:999/999 2:999/999", kA + "TOPT 1", kA + "MSGID: 2:999/999 65a59b58",
        "Welcome, Pavla. Your point is 2:999/999.1; mail is polled every night.", "", "--- FrobMail 1.0"}},
  };
}

// Pegasus Mail's message files, lines ending in CR LF.
std::string MessageFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  vorlix::SetProgramArguments(argc, argv);
  if (argc != 2) {
    std::fputs("Usage: vorlix-make-sample DIR\n", stderr);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = true;

  // pmgate.sys: block 0 not read; block 1 names the gateway at offset 4.
  std::string gates(1024, '\0');
  gates.replace(512 + 4, 4, "FIDO");
  ok &= WriteFile(dir + "pmgate.sys", gates);

  ok &= WriteFile(dir + "IN/65A59C01.pkt", Packet({2024, 1, 15, 21, 30, 2}, Echomail()));
  ok &= WriteFile(dir + "IN/65A59C02.pkt", Packet({2024, 1, 15, 21, 31, 40}, Netmail()));

  // Written by local users and not yet sent: the archive attribute is set.
  const std::string czech = dir + "NB/FIDO/CZPROG/65A5A001.CNB";
  ok &= WriteFile(
      czech,
      MessageFile({"From: JNOVAK (Jan Novak)", "To: Petr Svoboda", "Subject: Re: Kodovani cestiny v paketech",
                   "Date: Mon, 15 Jan 2024 22:10:00 +0100", "X-mailer: Pegasus Mail v3.50", "MIME-Version: 1.0",
                   "Content-type: text/plain; charset=ISO-8859-2", "Content-transfer-encoding: Quoted-printable", "",
                   "Ahoj Pet=F8e,", "", "d=EDky za test. =C8e=B9tina dorazila cel=E1: =EC=B9=E8=F8=BE=FD=E1=ED=E9=",
                   "=F9=FA =EF=BB=F2.", "", "Honza"}));
  const std::string sysop = dir + "NB/FIDO/R50SYSOP/65A5A002.CNB";
  ok &=
      WriteFile(sysop, MessageFile({"From: PDVORAK (Pavla Dvorakova)", "To: Hans Mueller", "Subject: Segment received",
                                    "Date: Mon, 15 Jan 2024 22:14:30 +0100", "X-mailer: Pegasus Mail v3.50", "",
                                    "Hello Hans,", "", "the segment arrived fine, thank you.", "", "Pavla"}));
  for (const std::string& path : {czech, sysop}) {
    if (ok && Os().files().SetAttributes(path, vorlix::kAttrArchive) != kDosOk) ok = false;
  }
  return ok ? 0 : 1;
}
