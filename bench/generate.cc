// vorlix-bench-gen: writes a complete Pegasus Mail installation for the
// benchmark: vorlix.ini, pmsystem.ini, the alias file, the noticeboard tree
// with its nb.id files, new-mail directories, inbound packets and, for SCAN,
// noticeboard messages waiting to be sent (archive attribute = owner execute
// bit). The same options and seed always give the same bytes.
//
//   vorlix-bench-gen --dir /tmp/vb/t1 --messages 10000 --areas 20
//
// bench.map in the installation lists every area tag and netmail recipient
// with its directory, for the baseline program.
#include <time.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"

namespace vorlix::bench {
namespace {

struct Options {
  std::string dir;
  long messages = 10000;
  long areas = 20;
  long bodyMin = 300;   // bytes of body text
  long bodyMax = 3000;
  long eightBit = 30;   // percent of messages with 8-bit text
  long sameMinute = 10; // percent dated in one minute and without MSGID
  long netmail = 5;     // percent of netmail
  long packets = 1;
  long scan = 0;        // noticeboard messages waiting for SCAN
  long existing = 0;    // message files already in the first board
  long users = 20;
  uint64_t seed = 1;
};

// Dated "21 Dec 24  16:03:59": the number all same-minute messages start from.
constexpr const char* kSameMinuteDate = "21 Dec 24  16:03:59";
constexpr uint32_t kSameMinuteNumber = (44u << 25) | (12u << 21) | (21u << 16) | (16u << 11) | (3u << 5);
constexpr uint32_t kScanFirstNumber = 0x30000000;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWords[] = {"the",   "packet", "node",   "echo",    "mail",    "sysop", "point",  "modem",
                              "board", "reply",  "night",  "batch",   "message", "area",  "uplink", "zone",
                              "net",   "tosser", "scan",   "archive", "file",    "baud",  "poll",   "route",
                              "of",    "and",    "to",     "a",       "is",      "we",    "it",     "for"};
// Code page 852 letters: a acute, e acute, e caron, c caron, r caron, s caron, z caron, u ring.
const unsigned char kNational[] = {0xA0, 0x82, 0xD8, 0x9F, 0xFD, 0xE7, 0xA7, 0x85};
// The same letters in ISO-8859-2, as quoted-printable in Pegasus Mail files.
const char* const kNationalQp[] = {"=E1", "=E9", "=EC", "=E8", "=F8", "=B9", "=BE", "=F9"};

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  long Between(long low, long high) { return high <= low ? low : low + static_cast<long>(Next() % (high - low + 1)); }
  bool Percent(long p) { return static_cast<long>(Next() % 100) < p; }

 private:
  uint64_t state_;
};

std::string Number(long n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*ld", width, n);
  return text;
}

std::string Hex8(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", n);
  return text;
}

std::string AreaTag(long a) { return "BENCH." + Number(a + 1, 4); }
std::string AreaDir(long a) { return "NB/FIDO/E" + Number(a + 1, 4); }
std::string UserName(long u) { return "BUSER" + Number(u + 1, 2); }
std::string UserFullName(long u) { return "Bench User " + Number(u + 1, 2); }

// Lines of words up to `bytes` in total; `qp`: 8-bit letters as
// quoted-printable (a Pegasus Mail file), else raw code page bytes (a packet).
std::vector<std::string> TextLines(Random& rnd, long bytes, bool eightBit, bool qp) {
  std::vector<std::string> lines;
  long total = 0;
  while (total < bytes) {
    // Most lines fit the margin; a few are long paragraphs that the toss rewraps.
    long width = rnd.Percent(5) && !qp ? rnd.Between(120, 240) : rnd.Between(40, 74);
    std::string line;
    while (static_cast<long>(line.size()) < width) {
      if (!line.empty()) line += ' ';
      std::string word = kWords[rnd.Next() % (sizeof kWords / sizeof kWords[0])];
      if (eightBit && rnd.Percent(15)) {
        size_t k = rnd.Next() % sizeof kNational;
        if (qp) {
          word += kNationalQp[k];
        } else {
          word += static_cast<char>(kNational[k]);
        }
      }
      line += word;
    }
    if (rnd.Percent(10)) line.clear();  // paragraph breaks
    total += static_cast<long>(line.size()) + 1;
    lines.push_back(line);
  }
  return lines;
}

std::string DateText(long minuteIndex) {
  time_t t = 1704067200 + minuteIndex * 60;  // 1 Jan 2024 00:00 UTC
  struct tm tm {};
  gmtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year % 100,
                tm.tm_hour, tm.tm_min, static_cast<int>(minuteIndex % 60));
  return text;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

std::string PacketHeaderBytes(long packet) {
  std::string h;
  Put16(h, 7);     // origin node
  Put16(h, 99);    // destination node
  Put16(h, 2024);  // year
  Put16(h, 3);     // month
  Put16(h, 1 + static_cast<unsigned>(packet % 28));
  Put16(h, 2);
  Put16(h, 30);
  Put16(h, 0);
  Put16(h, 0);     // baud
  Put16(h, 2);     // packet type
  Put16(h, 5020);  // origin net
  Put16(h, 5020);  // destination net
  h += std::string(2, '\0');  // product code, revision
  h += std::string(8, '\0');  // password
  Put16(h, 2);     // origin zone
  Put16(h, 2);     // destination zone
  h += std::string(12, '\0');
  Put16(h, 0);  // origin point
  Put16(h, 0);  // destination point
  h += std::string(4, '\0');
  return h;
}

std::string PackedMessageBytes(Random& rnd, const Options& o, long index) {
  bool netmail = rnd.Percent(o.netmail);
  bool sameMinute = rnd.Percent(o.sameMinute);
  bool eightBit = rnd.Percent(o.eightBit);
  long area = static_cast<long>(rnd.Next() % static_cast<uint64_t>(o.areas));
  long user = static_cast<long>(rnd.Next() % static_cast<uint64_t>(o.users));
  std::string date = sameMinute ? kSameMinuteDate : DateText(index);

  std::string m;
  Put16(m, 2);
  Put16(m, 7);
  Put16(m, 99);
  Put16(m, 5020);
  Put16(m, 5020);
  Put16(m, 0);
  Put16(m, 0);
  std::string field = date.substr(0, 19);
  field.resize(20, '\0');
  m += field;
  std::string to = netmail ? UserFullName(user) : "All";
  m += to + '\0' + "Jiri Generator" + '\0' + "Benchmark message " + std::to_string(index) + '\0';

  std::string serial = Hex8(static_cast<uint32_t>(rnd.Next()));
  for (char& c : serial) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (netmail) {
    m += "\x01INTL 2:5020/99 2:5020/7\r";
  } else {
    m += "AREA:" + AreaTag(area) + "\r";
  }
  if (!sameMinute) m += "\x01MSGID: 2:5020/7 " + serial + "\r";
  if (rnd.Percent(40)) m += "\x01REPLY: 2:5020/1 " + Hex8(static_cast<uint32_t>(rnd.Next())) + "\r";
  m += "\x01PID: BenchGen 1.0\r";
  for (const std::string& line : TextLines(rnd, rnd.Between(o.bodyMin, o.bodyMax), eightBit, false)) m += line + "\r";
  m += "--- BenchGen 1.0\r";
  m += " * Origin: Benchmark generator node (2:5020/7)\r";
  if (!netmail) m += "SEEN-BY: 5020/1 7 99\r";
  m += "\x01PATH: 5020/7\r";
  m += '\0';
  return m;
}

std::string ScanMessageText(Random& rnd, const Options& o, long index) {
  bool eightBit = rnd.Percent(o.eightBit);
  long user = static_cast<long>(rnd.Next() % static_cast<uint64_t>(o.users));
  std::string t;
  t += "From: " + UserName(user) + "\r\n";
  t += "To: All\r\n";
  t += "Date: Fri, 1 Mar 2024 02:30:" + Number(index % 60, 2) + " +0100\r\n";
  t += "Subject: Outgoing benchmark message " + std::to_string(index) + "\r\n";
  t += "X-mailer: Pegasus Mail v3.50\r\n";
  t += "MIME-Version: 1.0\r\n";
  t += std::string("Content-type: text/plain; charset=") + (eightBit ? "ISO-8859-2" : "US-ASCII") + "\r\n";
  t += std::string("Content-transfer-encoding: ") + (eightBit ? "Quoted-printable" : "7BIT") + "\r\n";
  t += "\r\n";
  for (const std::string& line : TextLines(rnd, rnd.Between(o.bodyMin, o.bodyMax), eightBit, true)) t += line + "\r\n";
  return t;
}

void WriteInstallation(const Options& o) {
  const std::string& root = o.dir;
  MakeDirs(root + "/in");
  MakeDirs(root + "/out");
  WriteFile(root + "/vorlix.ini",
            "; benchmark installation\r\n"
            "Address = 2:5020/99\r\n"
            "Mail exchange address = 2:5020/1\r\n"
            "Inbound Directory = in\r\n"
            "Outbound Directory = out\r\n"
            "Alias file = alias.txt\r\n"
            "Origin text = Vorlix benchmark\r\n"
            "NoticeBoards path for echos = FIDO\r\n"
            "Default echos CodePage = 852\r\n"
            "Time zone = +0100\r\n"
            "Keep processed packets = No\r\n"
            "Use MIME features = Yes\r\n"
            "Log file = vorlix.log\r\n");
  WriteFile(root + "/pmsystem.ini", "[Pegasus Mail]\r\nStatic new mail directory path = MAIL\\~8\r\n");

  std::string map;
  std::string aliases = "; benchmark users\r\n";
  for (long u = 0; u < o.users; ++u) {
    std::string full = UserFullName(u);
    for (char& c : full) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    aliases += full + " = " + UserName(u) + "\r\n";
    MakeDirs(root + "/MAIL/" + UserName(u));
    map += "user\t" + full + "\tMAIL/" + UserName(u) + "\n";
  }
  WriteFile(root + "/alias.txt", aliases);

  MakeDirs(root + "/NB/FIDO");
  WriteFile(root + "/NB/nb.id", "SHORTNAME: NB\r\n");
  WriteFile(root + "/NB/FIDO/nb.id", "SHORTNAME: FIDO\r\nLONGNAME: FidoNet echo areas\r\n");
  for (long a = 0; a < o.areas; ++a) {
    MakeDirs(root + "/" + AreaDir(a));
    WriteFile(root + "/" + AreaDir(a) + "/nb.id", "SHORTNAME: BENCH^" + Number(a + 1, 4) + "\r\n");
    map += "area\t" + AreaTag(a) + "\t" + AreaDir(a) + "\n";
  }
  WriteFile(root + "/bench.map", map);
}

void WritePackets(const Options& o, Random& rnd) {
  long index = 0;
  for (long p = 0; p < o.packets; ++p) {
    long count = o.messages / o.packets + (p < o.messages % o.packets ? 1 : 0);
    std::string path = o.dir + "/in/" + Hex8(0x58000000u + static_cast<uint32_t>(p)) + ".pkt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Die("create " + path);
    std::string chunk = PacketHeaderBytes(p);
    for (long i = 0; i < count; ++i, ++index) {
      chunk += PackedMessageBytes(rnd, o, index);
      if (chunk.size() > (1u << 20)) {
        WriteAll(fd, chunk.data(), chunk.size(), path);
        chunk.clear();
      }
    }
    chunk += std::string(2, '\0');
    WriteAll(fd, chunk.data(), chunk.size(), path);
    if (close(fd) != 0) Die("close " + path);
  }
}

void WriteBoardMessages(const Options& o, Random& rnd) {
  // Messages tossed earlier: no attributes, numbered where same-minute ones start.
  for (long i = 0; i < o.existing; ++i) {
    WriteFile(o.dir + "/" + AreaDir(0) + "/" + Hex8(kSameMinuteNumber + static_cast<uint32_t>(i)) + ".cnb",
              "To:   All\r\nSubject: tossed earlier\r\n\r\nAn old message.\r\n");
  }
  for (long i = 0; i < o.scan; ++i) {
    WriteFile(o.dir + "/" + AreaDir(i % o.areas) + "/" + Hex8(kScanFirstNumber + static_cast<uint32_t>(i)) + ".cnb",
              ScanMessageText(rnd, o, i), 0744);
  }
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    const char* value = argv[i + 1];
    long n = std::strtol(value, nullptr, 10);
    if (name == "--dir") o->dir = value;
    else if (name == "--messages") o->messages = n;
    else if (name == "--areas") o->areas = n;
    else if (name == "--body-min") o->bodyMin = n;
    else if (name == "--body-max") o->bodyMax = n;
    else if (name == "--eight-bit") o->eightBit = n;
    else if (name == "--same-minute") o->sameMinute = n;
    else if (name == "--netmail") o->netmail = n;
    else if (name == "--packets") o->packets = n;
    else if (name == "--scan") o->scan = n;
    else if (name == "--existing") o->existing = n;
    else if (name == "--users") o->users = n;
    else if (name == "--seed") o->seed = std::strtoull(value, nullptr, 10);
    else return false;
  }
  return argc % 2 == 1 && !o->dir.empty() && o->areas > 0 && o->areas <= 9999 && o->users > 0 && o->users <= 99 &&
         o->packets > 0 && o->messages >= 0 && o->bodyMin >= 0 && o->bodyMax >= o->bodyMin;
}

}  // namespace
}  // namespace vorlix::bench

int main(int argc, char** argv) {
  using namespace vorlix::bench;
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: vorlix-bench-gen --dir DIR [--messages N] [--areas N] [--body-min BYTES]\n"
                 "  [--body-max BYTES] [--eight-bit PCT] [--same-minute PCT] [--netmail PCT]\n"
                 "  [--packets N] [--scan N] [--existing N] [--users N] [--seed N]\n");
    return 2;
  }
  Random rnd(o.seed);
  WriteInstallation(o);
  WritePackets(o, rnd);
  WriteBoardMessages(o, rnd);
  return 0;
}
