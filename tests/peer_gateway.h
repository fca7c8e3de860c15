// The gateway side of the peer tests: a Pegasus Mail installation that is
// the point 2:480/100.7 of the node 2:480/1 (the peer), with the areas
// CZ.PROG (code page 852, MIME) and R50, a board for bad messages and the
// local user Jan Novak.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace vorlix::e2e {

// "Příliš žluťoučký kůň" in the character sets the tests meet.
inline const std::string kCzechLatin2 = "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2";
inline const std::string kCzechCp852 = "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5";

// `address` is the gateway's own; `extra` adds lines to vorlix.ini.
inline void MakeGateway(const Installation& inst, const std::string& address = "2:480/100.7",
                        const std::string& extra = "") {
  inst.Write("alias.txt", "Jan Novak = JNOVAK\r\n");
  inst.Write("pmsystem.ini", "[Mail]\r\nStatic new mail directory path = MAIL\\~8\r\n");
  inst.Mkdir("MAIL/JNOVAK");
  inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
  inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
  inst.Write("NB/FIDO/CZPROG/nb.id", "SHORTNAME: CZ^PROG\r\n");
  inst.Write("NB/FIDO/R50/nb.id", "SHORTNAME: R50\r\n");
  inst.Write("NB/FIDO/BAD/nb.id", "SHORTNAME: BAD\r\n");
  inst.Mkdir("in");
  inst.Mkdir("out");
  inst.Write("vorlix.ini", "Address = " + address + "\r\n"
                           "Mail exchange address = 2:480/1\r\n"
                           "Inbound Directory = in\r\n"
                           "Outbound Directory = out\r\n"
                           "Alias file = alias.txt\r\n"
                           "Origin text =Test Point\r\n"
                           "Default echos CodePage = 852\r\n"
                           "Use MIME features = Yes\r\n"
                           "Gateway name = FIDO\r\n"
                           "NoticeBoards path for echos = FIDO\r\n"
                           "Board for bad messages = BAD\r\n"
                           "Keep processed packets = No\r\n"
                           "Time zone = +0100\r\n"
                           "Log file = gate.log\r\n" + extra);
}

// A message a local user wrote into a board: Pegasus Mail leaves the
// archive attribute on.
inline void PostToBoard(const Installation& inst, const std::string& relative, const std::string& text) {
  inst.Write(relative, text);
  chmod(inst.Path(relative).c_str(), 0744);
}

// A board message in ISO-8859-2, quoted-printable, as Pegasus Mail writes it.
inline std::string Latin2Message(const std::string& from, const std::string& to, const std::string& subject,
                                 const std::string& latin2Body) {
  std::string qp;
  for (unsigned char c : latin2Body) {
    static const char kHex[] = "0123456789ABCDEF";
    if (c >= 128 || c == '=') {
      qp += '=';
      qp += kHex[c >> 4];
      qp += kHex[c & 15];
    } else {
      qp += static_cast<char>(c);
    }
  }
  return "From: " + from + "\r\n"
         "To: " + to + "\r\n"
         "Subject: " + subject + "\r\n"
         "Date: Wed, 21 Dec 1994 16:03:58 +0100\r\n"
         "X-mailer: Pegasus Mail v3.1\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-type: text/plain; charset=ISO-8859-2\r\n"
         "Content-transfer-encoding: quoted-printable\r\n"
         "\r\n" + qp;
}

// The outbound packets of the gateway (bytes), in name order.
inline std::vector<std::string> GatewayPackets(const Installation& inst) {
  std::vector<std::string> packets;
  for (const std::string& n : inst.List("out")) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".pkt") packets.push_back(inst.Read("out/" + n));
  }
  return packets;
}

// The message files that the toss wrote into a board or new-mail directory
// (bytes), in name order: ".cnb" and ".cnm" as it names them; the posted
// files of these tests are named in upper case and left out.
inline std::vector<std::string> MessageFiles(const Installation& inst, const std::string& relative) {
  std::vector<std::string> files;
  for (const std::string& n : inst.List(relative)) {
    if (n.size() > 4 && (n.substr(n.size() - 4) == ".cnb" || n.substr(n.size() - 4) == ".cnm")) {
      files.push_back(inst.Read(relative + "/" + n));
    }
  }
  return files;
}

}  // namespace vorlix::e2e
