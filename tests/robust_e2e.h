// What the robustness tests share: reading what the gateway wrote back, and
// the installation they all start from.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "base/limits.h"
#include "base/run_state.h"
#include "config/config.h"
#include "driver/run.h"
#include "e2e.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "packet/packet_test_builder.h"
#include "packet/packet_writer.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"

namespace vorlix::robust {


namespace fs = std::filesystem;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using namespace std::string_literals;

// --- reading what the gateway wrote

// A packet held in memory, for the packet reader.
class MemoryFile : public vorlix::ByteFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  DosError Read(void* data, size_t n, size_t* got) override {
    *got = at_ < bytes_.size() ? std::min(n, bytes_.size() - at_) : 0;
    std::memcpy(data, bytes_.data() + at_, *got);
    at_ += *got;
    return vorlix::kDosOk;
  }
  DosError Write(const void*, size_t) override { return vorlix::kDosAccessDenied; }
  DosError Seek(uint64_t offset) override {
    at_ = static_cast<size_t>(offset);
    return vorlix::kDosOk;
  }
  DosError Position(uint64_t* offset) override {
    *offset = at_;
    return vorlix::kDosOk;
  }
  DosError Size(uint64_t* size) override {
    *size = bytes_.size();
    return vorlix::kDosOk;
  }
  DosError Sync() override { return vorlix::kDosOk; }
  DosError Close() override { return vorlix::kDosOk; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

struct PacketMessage {
  std::string toName, fromName, subject;
  std::vector<std::string> body;
};
struct ReadPacket {
  bool whole = false;  // header, messages and terminator, nothing behind it
  std::vector<PacketMessage> messages;
};

inline ReadPacket DecodePacket(const std::string& bytes) {
  ReadPacket result;
  MemoryFile file(bytes);
  vorlix::PacketReader reader;
  vorlix::OpenBuffFile(reader.buffer, file);
  vorlix::FillBuffer(reader.buffer);
  if (vorlix::ReadPacketHeader(reader)) {
    vorlix::NextMessage next;
    while ((next = vorlix::ReadNextMessage(reader)) == vorlix::NextMessage::kMessage) {
      PacketMessage m{reader.toName, reader.fromName, reader.subject, {}};
      vorlix::MarkBuffer(reader.buffer);
      while (!reader.buffer.endOfText) m.body.push_back(vorlix::ReadBodyLine(reader.buffer, 255));
      result.messages.push_back(std::move(m));
    }
    result.whole =
        next == vorlix::NextMessage::kEnd && reader.faults.empty() && vorlix::BufferFileOffset(reader.buffer) == bytes.size();
  }
  vorlix::FreeBuff(reader.buffer);
  return result;
}

struct MessageFile {
  bool wellFormed = false;  // CR LF lines, header lines, an empty line, a body
  std::vector<std::string> headers;
  std::vector<std::string> body;
};

// A message file as Pegasus Mail reads it (trailing empty body lines dropped);
// header lines hold no bare CR or LF.
inline MessageFile ParseMessageFile(const std::string& bytes) {
  MessageFile m;
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return m;
  bool inHeader = true;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    std::string line = bytes.substr(start, end - start);
    start = end + 2;
    if (inHeader) {
      if (line.find_first_of("\r\n") != std::string::npos) return m;
      if (line.empty()) {
        inHeader = false;
      } else {
        m.headers.push_back(line);
      }
    } else {
      m.body.push_back(line);
    }
  }
  while (!m.body.empty() && m.body.back().empty()) m.body.pop_back();
  m.wellFormed = !inHeader && !m.headers.empty();
  return m;
}

inline std::string HeaderValue(const MessageFile& m, const std::string& name) {
  for (const std::string& h : m.headers) {
    if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0 && h[name.size()] == ':') {
      return h.substr(name.size() + 1);
    }
  }
  return "";
}

// Every entry under `root` (relative paths, directories with a trailing "/"),
// symbolic links not followed.
inline std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root, ec).string();
    entries.insert(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
  }
  return entries;
}

inline bool IsMessageFileName(const std::string& name) {
  static const std::regex pattern("[0-9A-F]{8}\\.cn[bm]");
  return std::regex_match(name, pattern);
}

// --- the installation all tests use

const char kIni[] =
    "Address = 2:5020/99\r\n"
    "Mail exchange address = 2:5020/1\r\n"
    "Alias file = alias.txt\r\n"
    "NoticeBoards path for echos = FIDO\r\n"
    "Board for bad messages = BAD\r\n"
    "Inbound Directory = in\r\n"
    "Outbound Directory = out\r\n"
    "Origin text = Robust board\r\n"
    "Keep processed packets = No\r\n"
    "SysOp's alias = SYSOP\r\n"
    "Log file = gate.log\r\n";

// Writes the files of an installation through `write(relative, bytes)`.
template <typename Write>
inline void Populate(Write write, const std::string& root) {
  write("vorlix.ini", kIni);
  write("alias.txt", "; aliases\r\n");
  write("pmsystem.ini", "Static new mail directory path = " + root + "mail\r\n");
  write("NB/nb.id", "SHORTNAME: NB\r\n");
  write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
  write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
  write("NB/FIDO/BAD/nb.id", "SHORTNAME: BAD\r\n");
  write("in/.keep", "");
  write("out/.keep", "");
  write("mail/.keep", "");
}

class RobustE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Populate([this](const std::string& rel, const std::string& bytes) { inst.Write(rel, bytes); }, inst.dir());
    for (const char* keep : {"in/.keep", "out/.keep", "mail/.keep"}) fs::remove(inst.Path(keep));
  }

  // The message files of a directory, by name.
  std::map<std::string, MessageFile> Messages(const std::string& relative) const {
    std::map<std::string, MessageFile> files;
    for (const std::string& name : inst.List(relative)) {
      if (name != "nb.id") files[name] = ParseMessageFile(inst.Read(relative + "/" + name));
    }
    return files;
  }

  Installation inst;
};

inline std::string EchoBody(const std::string& tag, const std::string& text) { return "AREA:" + tag + "\r" + text; }

}  // namespace vorlix::robust
