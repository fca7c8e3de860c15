// Peer harness: the FidoNet programs of Debian's packages (crashmail, and
// ifgate's iftoss, ifmail and ifnews) run as black boxes inside an
// end-to-end Installation, each in a directory of its own with a generated
// configuration. Nothing outside the installation is read or written.
//
//   vorlix::e2e::Crashmail peer(inst);
//   if (!peer.missing().empty()) GTEST_SKIP() << peer.missing();
//   peer.Configure({{"2:480/100.7", ""}}, {"CZ.PROG"});
//   peer.Deliver(packet);
//   RunResult r = peer.Toss();
//
// A test that uses a peer skips with the message of missing() when the
// program is not installed (scripts/test installs them with apt-get).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

namespace vorlix::e2e {

// Empty when `program` can be run; otherwise why not, for GTEST_SKIP.
inline std::string PeerMissing(const std::string& program, const std::string& package) {
  if (access(program.c_str(), X_OK) == 0) return "";
  return program + " cannot be run (Debian package " + package + "); peer test skipped";
}

inline uint16_t Word(const std::string& bytes, size_t at) {
  if (at + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::string Field(const std::string& bytes, size_t at, size_t width) {
  if (at >= bytes.size()) return "";
  std::string f = bytes.substr(at, width);
  return f.substr(0, f.find('\0'));
}

// The fields of a packet header that the peer tests look at (FTS-0001).
struct PeerPacketHeader {
  uint16_t origNode = 0, destNode = 0, year = 0, month = 0, day = 0, origNet = 0, destNet = 0;
  uint16_t origZone = 0, destZone = 0, origPoint = 0, destPoint = 0;
  std::string password;
};

inline PeerPacketHeader ReadPeerPacketHeader(const std::string& bytes) {
  PeerPacketHeader h;
  h.origNode = Word(bytes, 0);
  h.destNode = Word(bytes, 2);
  h.year = Word(bytes, 4);
  h.month = Word(bytes, 6);
  h.day = Word(bytes, 8);
  h.origNet = Word(bytes, 20);
  h.destNet = Word(bytes, 22);
  h.password = Field(bytes, 26, 8);
  h.origZone = Word(bytes, 34);
  h.destZone = Word(bytes, 36);
  h.origPoint = Word(bytes, 50);
  h.destPoint = Word(bytes, 52);
  return h;
}

// A message of a *.msg base (FTS-0001 stored message): names, subject and
// date at fixed places, the text behind the 190-byte header.
struct StoredMessage {
  std::string fromName, toName, subject, date, text;
  uint16_t destNode = 0, origNode = 0, origNet = 0, destNet = 0, attribute = 0;
  int number = 0;  // the file's name
};

inline std::string StoredMessageBytes(const StoredMessage& m) {
  std::string b(190, '\0');
  auto put = [&b](size_t at, size_t width, const std::string& text) {
    b.replace(at, std::min(width - 1, text.size()), text.substr(0, width - 1));
  };
  auto word = [&b](size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, 36, m.fromName);
  put(36, 36, m.toName);
  put(72, 72, m.subject);
  put(144, 20, m.date);
  word(166, m.destNode);
  word(168, m.origNode);
  word(172, m.origNet);
  word(174, m.destNet);
  word(186, m.attribute);
  return b + m.text + std::string(1, '\0');
}

// Every N.msg of a directory, in the order of N.
inline std::vector<StoredMessage> ReadMsgBase(const std::string& hostDir) {
  std::vector<StoredMessage> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(hostDir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    std::string bytes;
    {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.size() < 190) continue;
    StoredMessage m{Field(bytes, 0, 36), Field(bytes, 36, 36), Field(bytes, 72, 72), Field(bytes, 144, 20),
                    Field(bytes, 190, std::string::npos)};
    m.destNode = Word(bytes, 166);
    m.origNode = Word(bytes, 168);
    m.origNet = Word(bytes, 172);
    m.destNet = Word(bytes, 174);
    m.attribute = Word(bytes, 186);
    m.number = std::atoi(name.c_str());
    found.push_back(m);
  }
  std::sort(found.begin(), found.end(),
            [](const StoredMessage& a, const StoredMessage& b) { return a.number < b.number; });
  return found;
}

// The lines of a FidoNet text (CR ends a line; a LF after it is dropped).
inline std::vector<std::string> FidoLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Files below a directory whose names end in one of `endings`, with their
// bytes, sorted by path.
inline std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& hostDir,
                                                                   const std::vector<std::string>& endings) {
  std::vector<std::pair<std::string, std::string>> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(hostDir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    bool wanted = false;
    for (const std::string& e : endings) {
      wanted = wanted || (name.size() > e.size() && name.substr(name.size() - e.size()) == e);
    }
    if (!wanted) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    found.emplace_back(entry.path().string(),
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// crashmail, a tosser and scanner with *.msg message bases, as the boss
// node of the gateway: it lives in <installation>/crashmail/.
class Crashmail {
 public:
  static constexpr const char* kProgram = "/usr/bin/crashmail";

  struct Link {
    std::string address;
    std::string password;  // packet password; empty: none
  };

  explicit Crashmail(const Installation& inst) : inst_(inst), dir_(inst.Path("crashmail/")) {}

  std::string missing() const { return PeerMissing(kProgram, "crashmail"); }
  const std::string& dir() const { return dir_; }

  // The node 2:480/1 with a NETMAIL, a BAD and one *.msg base per area tag,
  // each area fed to every link. With `checkPasswords` the packet passwords
  // of the links are checked.
  void Configure(const std::vector<Link>& links, const std::vector<std::string>& areas, bool checkPasswords = false) {
    checkPasswords_ = checkPasswords;
    for (const char* d : {"in", "out", "tmp", "pkt", "NETMAIL", "BAD"}) inst_.Mkdir(std::string("crashmail/") + d);
    std::string prefs =
        "SYSOP \"Sys Op\"\n"
        "LOGFILE \"" + dir_ + "crashmail.log\"\n"
        "LOGLEVEL 6\n"
        "DUPEFILE \"" + dir_ + "dupes\" 200\n"
        "DUPEMODE BAD\n"
        "INBOUND \"" + dir_ + "in\"\n"
        "OUTBOUND \"" + dir_ + "out\"\n"
        "TEMPDIR \"" + dir_ + "tmp\"\n"
        "CREATEPKTDIR \"" + dir_ + "pkt\"\n"
        "PACKETDIR \"" + dir_ + "pkt\"\n"
        "STATSFILE \"" + dir_ + "stats\"\n"
        "FORCEINTL\n"
        "AKA 2:480/1\n";
    std::string exports = "EXPORT";
    for (const Link& l : links) {
      prefs += "NODE " + l.address + " \"\" \"" + l.password + "\" PACKNETMAIL\n";
      prefs += "ROUTE \"" + l.address + "\" \"" + l.address + "\" 2:480/1\n";
      exports += " " + l.address;
    }
    prefs += "NETMAIL \"NETMAIL\" 2:480/1 MSG \"" + dir_ + "NETMAIL\"\n";
    prefs += "AREA \"BAD\" 2:480/1 MSG \"" + dir_ + "BAD\"\n";
    for (const std::string& tag : areas) {
      inst_.Mkdir("crashmail/" + tag);
      prefs += "AREA \"" + tag + "\" 2:480/1 MSG \"" + dir_ + tag + "\"\n" + exports + "\n";
    }
    inst_.Write("crashmail/crashmail.prefs", prefs);
  }

  // Puts a packet into the inbound under a name the tosser takes.
  void Deliver(const std::string& packet) {
    char name[32];
    std::snprintf(name, sizeof name, "in/%08X.pkt", ++delivered_);
    inst_.Write(std::string("crashmail/") + name, packet);
  }

  // Writes a message into a base, as a local user's editor would.
  void Post(const std::string& base, int number, const StoredMessage& m) {
    inst_.Write("crashmail/" + base + "/" + std::to_string(number) + ".msg", StoredMessageBytes(m));
  }

  RunResult Toss() const { return Run({"TOSS"}); }
  RunResult Scan() const { return Run({"SCAN"}); }

  std::vector<StoredMessage> Messages(const std::string& base) const { return ReadMsgBase(dir_ + base); }
  std::string Log() const { return inst_.Read("crashmail/crashmail.log"); }

  // Every outbound packet, whatever its place and name (*.pkt, *.out).
  std::vector<std::string> Outbound() const {
    std::vector<std::string> packets;
    for (const char* sub : {"pkt", "out"}) {
      for (const auto& [path, bytes] : FilesBelow(dir_ + sub, {".pkt", ".out"})) packets.push_back(bytes);
    }
    return packets;
  }

 private:
  RunResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"SETTINGS", dir_ + "crashmail.prefs"});
    if (!checkPasswords_) args.push_back("NOSECURITY");
    return inst_.RunProgram(kProgram, args, dir_);
  }

  const Installation& inst_;
  std::string dir_;
  bool checkPasswords_ = false;
  int delivered_ = 0x5D9A0000;
};

// ifgate: iftoss turns packets into mail and news, ifmail and ifnews turn
// mail and news into packets. The node is 2:480/1 (unless configured as one
// of its points) in <installation>/ifgate/;
// what iftoss hands to sendmail and rnews lands in mail/ and news/.
class Ifgate {
 public:
  static constexpr const char* kToss = "/usr/lib/ifmail/iftoss";
  static constexpr const char* kMail = "/usr/lib/ifmail/ifmail";
  static constexpr const char* kNews = "/usr/lib/ifmail/ifnews";

  explicit Ifgate(const Installation& inst) : inst_(inst), dir_(inst.Path("ifgate/")) {}

  // Empty when iftoss, ifmail and ifnews can all be run.
  std::string missing() const {
    for (const char* p : {kToss, kMail, kNews}) {
      std::string m = PeerMissing(p, "ifgate");
      if (!m.empty()) return m;
    }
    return "";
  }
  const std::string& dir() const { return dir_; }

  // `areas` are lines of the Areas file: "AREATAG newsgroup". The FidoNet
  // side is read and written in `ftnCharset` unless a message says otherwise.
  // `address` is the gateway's own (a point of 2:480/1 is allowed).
  void Configure(const std::vector<std::string>& areas, const std::string& ftnCharset = "cp437",
                 const std::string& rfcCharset = "iso-8859-1", const std::string& address = "2:480/1") {
    for (const char* d : {"in", "out", "log", "spool", "mail", "news"}) inst_.Mkdir(std::string("ifgate/") + d);
    inst_.Write("ifgate/sendmail", "#!/bin/sh\nn=$(ls '" + dir_ + "mail' | wc -l)\ncat >'" + dir_ + "mail/'$n.txt\n");
    inst_.Write("ifgate/rnews", "#!/bin/sh\nn=$(ls '" + dir_ + "news' | wc -l)\ncat >'" + dir_ + "news/'$n.txt\n");
    std::string areaText;
    for (const std::string& a : areas) areaText += a + "\n";
    inst_.Write("ifgate/Areas", areaText);
    inst_.Write("ifgate/aliases", "");
    inst_.Write("ifgate/config",
                "logfile " + dir_ + "log/iflog\n"
                "debugfile " + dir_ + "log/ifdebug\n"
                "verbose 0\n"
                "address " + address + "\n"
                "inbound " + dir_ + "in\n"
                "outbound " + dir_ + "out\n"
                "sysalias " + dir_ + "aliases\n"
                "myfqdn gate.example\n"
                "database " + dir_ + "spool/ifdbm\n"
                "sequencer " + dir_ + "spool/seq\n"
                "msgidbm " + dir_ + "spool/ifmsgids\n"
                "newslog " + dir_ + "log/newslog\n"
                "areas " + dir_ + "Areas\n"
                "maptabdir /usr/lib/ifmail/maptabs\n"
                "defaultftnchar " + ftnCharset + "\n"
                "defaultrfcchar " + rfcCharset + "\n"
                "sendmail " + dir_ + "sendmail $F $T\n"
                "rnews " + dir_ + "rnews\n"
                "maxpsize 0\n");
    // ifmail runs set-user-id as the FidoNet user: it must reach its files.
    chmod(inst_.dir().c_str(), 0755);
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec)) chmod(entry.path().c_str(), 0777);
    chmod(dir_.c_str(), 0777);
  }

  // iftoss reads the packet on its standard input.
  RunResult Toss(const std::string& packet) const {
    return inst_.RunProgram(kToss, {"-I", dir_ + "config"}, dir_, {}, packet);
  }
  // ifmail gates one RFC-822 message to `recipient` (an Internet form of a
  // FidoNet address), routed to `route` (the pNN.fNN.nNN.zNN form).
  RunResult Mail(const std::string& route, const std::string& recipient, const std::string& message) const {
    return inst_.RunProgram(kMail, {"-I", dir_ + "config", "-r", route, recipient}, dir_, {}, message);
  }
  // ifnews gates one news article to the echo areas of its Newsgroups.
  RunResult News(const std::string& route, const std::string& article) const {
    return inst_.RunProgram(kNews, {"-I", dir_ + "config", "-r", route}, dir_, {}, article);
  }

  // What iftoss sent to sendmail, one text per message, in order.
  std::vector<std::string> Mails() const { return Texts("mail"); }
  // The articles of every news batch iftoss handed to rnews, in order.
  std::vector<std::string> Articles() const {
    std::vector<std::string> articles;
    for (const std::string& batch : Texts("news")) {
      size_t at = 0;
      while ((at = batch.find("#! rnews ", at)) != std::string::npos) {
        size_t start = batch.find('\n', at);
        if (start == std::string::npos) break;
        size_t length = std::strtoul(batch.c_str() + at + 9, nullptr, 10);
        articles.push_back(batch.substr(start + 1, length));
        at = start + 1 + length;
      }
    }
    return articles;
  }
  // Every packet that ifmail or ifnews wrote, in the order of their paths.
  std::vector<std::string> Packets() const {
    std::vector<std::string> packets;
    for (const auto& [path, bytes] : FilesBelow(dir_ + "out", {".out", ".pkt"})) packets.push_back(bytes);
    return packets;
  }
  std::string Log() const { return inst_.Read("ifgate/log/iflog"); }

 private:
  std::vector<std::string> Texts(const std::string& sub) const {
    std::vector<std::string> texts;
    for (int n = 0; inst_.Exists("ifgate/" + sub + "/" + std::to_string(n) + ".txt"); ++n) {
      texts.push_back(inst_.Read("ifgate/" + sub + "/" + std::to_string(n) + ".txt"));
    }
    return texts;
  }

  const Installation& inst_;
  std::string dir_;
};

// The value of an RFC-822 header of `text` (up to the first empty line),
// empty when it is missing.
inline std::string HeaderValue(const std::string& text, const std::string& name) {
  for (const std::string& line : Installation::Lines(text)) {
    if (line.empty()) break;
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
      size_t v = line.find_first_not_of(' ', name.size() + 1);
      return v == std::string::npos ? "" : line.substr(v);
    }
  }
  return "";
}

// The body of an RFC-822 text: everything after the first empty line.
inline std::string BodyOf(const std::string& text) {
  size_t at = text.find("\n\n");
  size_t crlf = text.find("\r\n\r\n");
  if (crlf != std::string::npos && (at == std::string::npos || crlf < at)) return text.substr(crlf + 4);
  return at == std::string::npos ? "" : text.substr(at + 2);
}

}  // namespace vorlix::e2e
