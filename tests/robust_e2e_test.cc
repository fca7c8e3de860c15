// Nothing lost, nothing half-done, nothing outside the mail directories:
// hostile packets, a terminal that must not see escape sequences, failing
// writes and a full disk, and runs killed at random moments.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "report/output.h"
#include "base/run_state.h"
#include "driver/run.h"
#include "e2e.h"
#include "base/limits.h"
#include "platform/platform_fake.h"
#include "packet/packet_writer.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"
#include "packet/packet_buffer.h"
#include "packet/packet_format.h"
#include "packet/packet_test_builder.h"

namespace {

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
  int Read(void* data, size_t n, size_t* got) override {
    *got = at_ < bytes_.size() ? std::min(n, bytes_.size() - at_) : 0;
    std::memcpy(data, bytes_.data() + at_, *got);
    at_ += *got;
    return vorlix::kDosOk;
  }
  int Write(const void*, size_t) override { return vorlix::kDosAccessDenied; }
  int Seek(uint64_t offset) override {
    at_ = static_cast<size_t>(offset);
    return vorlix::kDosOk;
  }
  int Position(uint64_t* offset) override {
    *offset = at_;
    return vorlix::kDosOk;
  }
  int Size(uint64_t* size) override {
    *size = bytes_.size();
    return vorlix::kDosOk;
  }
  int Sync() override { return vorlix::kDosOk; }
  int Close() override { return vorlix::kDosOk; }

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

ReadPacket DecodePacket(const std::string& bytes) {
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
MessageFile ParseMessageFile(const std::string& bytes) {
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

std::string HeaderValue(const MessageFile& m, const std::string& name) {
  for (const std::string& h : m.headers) {
    if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0 && h[name.size()] == ':') {
      return h.substr(name.size() + 1);
    }
  }
  return "";
}

// Every entry under `root` (relative paths, directories with a trailing "/"),
// symbolic links not followed.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root, ec).string();
    entries.insert(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
  }
  return entries;
}

bool IsMessageFileName(const std::string& name) {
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
    "Log file = gate.log\r\n";

// Writes the files of an installation through `write(relative, bytes)`.
template <typename Write>
void Populate(Write write, const std::string& root) {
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

std::string EchoBody(const std::string& tag, const std::string& text) { return "AREA:" + tag + "\r" + text; }

// --- hostile content

TEST_F(RobustE2eTest, HostilePacketStaysInsideTheMailDirectories) {
  const std::string esc = "\x1b[2J\x1b]0;owned\x07";
  std::string bigBody = "AREA:TEST\r";
  std::vector<std::string> bigLines;
  for (int i = 0; bigBody.size() < 3 * 1024 * 1024; ++i) {
    bigLines.push_back("Line " + std::to_string(i) + std::string(60, '.'));
    bigBody += bigLines.back() + "\r";
  }
  bigLines.push_back("THE END");
  bigBody += "THE END\r";

  PacketBuilder p;
  const std::vector<std::string> pathTags = {"../../etc", "A\\B", "/tmp/x", "..\\..\\x", std::string(300, 'T')};
  for (const std::string& tag : pathTags) p.Message("All", "Tagger", "path tag", EchoBody(tag, "tagged\r"));
  p.Message(std::string(300, '/'), esc + "Evil", "Subject\r\nX-Forged: yes\n",
            EchoBody("TEST", "escape " + esc + "\r"));
  p.Message("All\r\n+++ FORGED", esc + "Evil", "forged log line", EchoBody("TEST", "log\r"));
  p.Message("All", "Kludger", "long kludges",
            EchoBody("TEST", "\x01MSGID: " + std::string(250, '9') + "\r\x01PATH: " + std::string(250, '1') +
                                 "\r\x01REPLY: ../../x " + std::string(240, 'F') + "\r" + std::string(1000, 'w') +
                                 "\r--- " + std::string(300, 't') + "\r * Origin: " + std::string(300, 'o') + "\r"));
  p.Message("Sysop", "..\\..\\evil", "netmail", "\x01MSGID: ../../x 1234\rto the sysop\r");
  p.Message("All", "Big", "three megabytes", bigBody);
  inst.Write("in/hostile.pkt", p.End().bytes);
  // A NUL inside a body ends it; what follows is no message header.
  inst.Write("in/nul.pkt", PacketBuilder().Message("All", "N", "nul", EchoBody("TEST", "before\r")).bytes +
                               "after the NUL\rmore text\r" + std::string(10, '\0'));

  const bool tmpXBefore = fs::exists("/tmp/x");
  const std::set<std::string> before = Tree(inst.dir());
  RunResult r = inst.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, vorlix::kExitRunErrors) << "nul.pkt set aside" << r.output << r.errorOutput;
  EXPECT_EQ(fs::exists("/tmp/x"), tmpXBefore);

  // New entries: message files in the boards and the new-mail directory, the
  // log, and the damaged packet set aside in the inbound directory.
  std::vector<std::string> added;
  for (const std::string& e : Tree(inst.dir())) {
    if (before.count(e) == 0) added.push_back(e);
  }
  for (const std::string& e : added) {
    const fs::path path(e);
    const std::string dir = path.parent_path().string();
    const bool message =
        (dir == "NB/FIDO/TEST" || dir == "NB/FIDO/BAD" || dir == "mail") && IsMessageFileName(path.filename().string());
    EXPECT_TRUE(message || e == "GATE.LOG" || e == "vorlix.lck" || e == "in/nul.bad") << e;
  }
  EXPECT_EQ(inst.List("in"), std::vector<std::string>{"nul.bad"}) << r.output;

  auto bad = Messages("NB/FIDO/BAD");
  auto test = Messages("NB/FIDO/TEST");
  auto mail = Messages("mail");
  EXPECT_EQ(bad.size(), pathTags.size()) << r.output;
  EXPECT_EQ(test.size(), 5u) << r.output;  // escape, forged, kludges, big, and the one before the NUL
  EXPECT_EQ(mail.size(), 1u) << r.output;
  std::set<std::string> badTags;
  for (auto* dir : {&bad, &test, &mail}) {
    for (const auto& [name, m] : *dir) {
      ASSERT_TRUE(m.wellFormed) << name;
      for (const std::string& h : m.headers) EXPECT_NE(h.rfind("X-Forged", 0), 0u) << name << ": " << h;
    }
  }
  for (const auto& [name, m] : bad) badTags.insert(HeaderValue(m, "Newsgroups"));
  for (const std::string& tag : pathTags) {
    EXPECT_EQ(badTags.count(" " + tag.substr(0, vorlix::kAreaTagMax)), 1u) << tag;
  }

  // The log names what the packet names, but a CR LF in a name forges no
  // line of its own, and no escape sequence reaches whoever reads the log.
  const std::string log = inst.Read("GATE.LOG");
  for (size_t i = 0; i < log.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(log[i]);
    const bool lineEnd =
        (c == '\r' && i + 1 < log.size() && log[i + 1] == '\n') || (c == '\n' && i > 0 && log[i - 1] == '\r');
    EXPECT_TRUE(c >= 32 || lineEnd) << "control byte " << int(c) << " at " << i << " of the log";
  }
  for (const std::string& line : Installation::Lines(log)) EXPECT_NE(line.rfind("+++ FORGED", 0), 0u) << line;

  bool bigFound = false;
  for (const auto& [name, m] : test) {
    if (HeaderValue(m, "Subject") != " three megabytes") continue;
    bigFound = true;
    EXPECT_EQ(m.body, bigLines) << "the three-megabyte body is filed whole";
  }
  EXPECT_TRUE(bigFound);
}

// The console under a terminal: what a packet carries is shown, its control
// bytes as "?", so no escape sequence reaches the terminal.
TEST_F(RobustE2eTest, TerminalSeesNoControlBytes) {
  inst.Write("in/a.pkt", PacketBuilder()
                             .Message("All\x1b[5m",
                                      "\x1b]0;title\x07"
                                      "Evil\x1b[2J",
                                      "s", EchoBody("TEST\x1b[31m", "text\r"))
                             .End()
                             .bytes);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(inst.dir().c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(inst.binary().c_str()), const_cast<char*>("TOSS"), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LANG=C"), const_cast<char*>("TZ=UTC"),
                    nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  std::string shown;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n > 0) {
      shown.append(chunk, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("?]0;title?Evil?[2J"), std::string::npos) << shown;
  for (char c : shown) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 32 || c == '\r' || c == '\n') << "control byte " << int(u) << " in: " << shown;
  }
  EXPECT_EQ(Messages("NB/FIDO/BAD").size(), 1u) << "the tag with its escape is no area of ours";
}

// A message file holding NUL bytes (in its headers and its body) still gives a
// packet that reads back whole: a NUL would end the message early.
TEST_F(RobustE2eTest, ScanOfMessageWithNulBytesGivesAWholePacket) {
  inst.Write("NB/FIDO/TEST/00000001.cnb",
             "From: \"Jan\0Novak\" <jan>\r\nTo: All\r\nSubject: nul\0inside\r\nX-mailer: M\0M\r\n\r\n"
             "before\0after\r\nsecond =00line\r\n"s);
  fs::permissions(inst.Path("NB/FIDO/TEST/00000001.cnb"), fs::perms::owner_exec, fs::perm_options::add);
  RunResult r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  std::vector<std::string> packets = inst.List("out");
  ASSERT_EQ(packets.size(), 1u) << r.output;
  ReadPacket packet = DecodePacket(inst.Read("out/" + packets[0]));
  EXPECT_TRUE(packet.whole);
  ASSERT_EQ(packet.messages.size(), 1u);
  const std::vector<std::string>& body = packet.messages[0].body;
  EXPECT_NE(std::find(body.begin(), body.end(), "beforeafter"), body.end());
}

// --- failing writes, through the test double

// The whole gateway in this process on the test double's files: TOSS of a
// small packet, with one write failing.
class FailingWriteTest : public ::testing::Test {
 protected:
  struct Outcome {
    int exitCode = -1;
    std::string console;
  };

  static std::string Packet() {
    PacketBuilder p;
    for (int i = 0; i < 3; ++i) {
      p.Message("All", "Writer", "Message " + std::to_string(i),
                EchoBody("TEST", "\x01MSGID: 2:5020/7 0000100" + std::to_string(i) + "\rBody of " + std::to_string(i) +
                                     "\r" + std::string(3000, 'b') + "\rEnd of " + std::to_string(i) + "\r"));
    }
    p.Message("Sysop", "Writer", "Netmail", "\x01MSGID: 2:5020/7 00002000\rEnd of net\r");
    return p.End().bytes;
  }

  // An installation on `fake`, with one message already filed.
  static void Install(vorlix::testing::FakePlatform& fake) {
    Populate([&](const std::string& rel, const std::string& bytes) { fake.WriteFile(rel, bytes); }, fake.root());
    for (const char* keep : {"in/.keep", "out/.keep", "mail/.keep"}) ::unlink(fake.Path(keep).c_str());
    fake.WriteFile("NB/FIDO/TEST/00000001.cnb", kOldMessage);
    fake.WriteFile("in/small.pkt", Packet());
    // The translation tables of the default code page, as an installation has them.
    for (const char* name : {"pm-char.437", "pm-lmtt.437"}) {
      std::ifstream in(std::string(VORLIX_BINARY_DIR) + "/" + name, std::ios::binary);
      fake.WriteFile(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }

  static Outcome Toss(vorlix::testing::FakePlatform& fake) {
    fake.console.clear();
    static char program[] = "vorlix";
    static char toss[] = "TOSS";
    static char* argv[] = {program, toss, nullptr};
    Outcome o;
    try {
      vorlix::RunGateway(2, argv);
    } catch (const vorlix::testing::ExitCalled& exit) {
      o.exitCode = exit.code;
    }
    o.console = fake.console;
    vorlix::ResetOutput();
    return o;
  }

  // The messages filed under final names (by the "End of" line that closes
  // them); fails the test for a file that is not complete.
  static std::multiset<std::string> Filed(vorlix::testing::FakePlatform& fake, const std::string& where) {
    std::multiset<std::string> ends;
    for (const char* dir : {"NB/FIDO/TEST", "mail"}) {
      for (const std::string& name : fake.List(dir)) {
        if (name == "nb.id" || name == "00000001.cnb" || name[0] == '.') continue;
        MessageFile m = ParseMessageFile(fake.ReadFile(std::string(dir) + "/" + name));
        EXPECT_TRUE(m.wellFormed && !m.body.empty()) << where << ": " << dir << "/" << name;
        if (m.wellFormed && !m.body.empty()) {
          EXPECT_EQ(m.body.back().rfind("End of ", 0), 0u) << where << ": " << dir << "/" << name << " is cut";
          ends.insert(m.body.back());
        }
      }
    }
    return ends;
  }

  static constexpr const char* kOldMessage = "To:   All\r\nSubject: old\r\n\r\nfiled before\r\n";
  const std::set<std::string> kAll = {"End of 0", "End of 1", "End of 2", "End of net"};
};

TEST_F(FailingWriteTest, EveryWriteFailingInTurnLosesNothing) {
  int writes = 0;
  {
    vorlix::testing::FakePlatform fake;
    Install(fake);
    Outcome clean = Toss(fake);
    ASSERT_EQ(clean.exitCode, 0) << clean.console;
    writes = fake.writeCalls;
    std::multiset<std::string> filed = Filed(fake, "clean run");
    EXPECT_EQ(std::set<std::string>(filed.begin(), filed.end()), kAll) << clean.console;
  }
  ASSERT_GT(writes, 0);
  RecordProperty("writes", writes);

  for (size_t partial : {size_t{0}, size_t{7}}) {
    for (int n = 0; n < writes; ++n) {
      const std::string where = "write " + std::to_string(n) + ", " + std::to_string(partial) + " bytes stored";
      vorlix::testing::FakePlatform fake;
      Install(fake);
      fake.FailWrite(n, vorlix::kDosWriteFault, partial);
      Outcome failed = Toss(fake);
      EXPECT_EQ(failed.exitCode, vorlix::kDosWriteFault) << where << "\n" << failed.console;
      EXPECT_EQ(fake.ReadFile("NB/FIDO/TEST/00000001.cnb"), kOldMessage) << where;
      std::multiset<std::string> filed = Filed(fake, where);
      if (fake.Exists("in/small.pkt")) {
        EXPECT_EQ(fake.ReadFile("in/small.pkt"), Packet()) << where;
      } else {
        // Gone only once every message of it was safely filed.
        EXPECT_EQ(std::set<std::string>(filed.begin(), filed.end()), kAll) << where;
      }

      Outcome again = Toss(fake);
      ASSERT_EQ(again.exitCode, 0) << where << "\n" << again.console;
      filed = Filed(fake, where + ", run again");
      EXPECT_EQ(std::set<std::string>(filed.begin(), filed.end()), kAll) << where;
      EXPECT_TRUE(fake.List("in").empty()) << where;
      for (const char* dir : {"NB/FIDO/TEST", "mail"}) {
        for (const std::string& name : fake.List(dir)) EXPECT_NE(name[0], '.') << where << ": left " << name;
      }
    }
  }
}

// A real full disk: the board lies on a 64 KiB tmpfs (only where the test may
// mount one).
TEST_F(RobustE2eTest, FullDiskStopsTheRunAndTheNextRunCompletes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string board = inst.Path("NB/FIDO/TEST");
  if (mount("tmpfs", board.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{board};
  inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");

  PacketBuilder p;
  std::set<std::string> all;
  for (int i = 0; i < 60; ++i) {
    all.insert("End of " + std::to_string(i));
    p.Message("All", "Filler", "Fill " + std::to_string(i),
              EchoBody("TEST", "\x01MSGID: 2:5020/7 " + std::to_string(10000000 + i) + "\r" + std::string(2000, 'f') +
                                   "\rEnd of " + std::to_string(i) + "\r"));
  }
  const std::string packet = p.End().bytes;
  inst.Write("in/full.pkt", packet);

  RunResult full = inst.Run({"TOSS"});
  EXPECT_EQ(full.exitCode, vorlix::kDosWriteFault) << full.output;
  EXPECT_NE(full.output.find("101"), std::string::npos) << full.output;
  EXPECT_EQ(inst.Read("in/full.pkt"), packet) << "the packet stays for the next run";
  for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
    if (name[0] == '.') continue;  // a temporary name
    ASSERT_TRUE(m.wellFormed && !m.body.empty()) << name;
    EXPECT_EQ(m.body.back().rfind("End of ", 0), 0u) << name << " has a final name but is cut";
  }

  ASSERT_EQ(mount("tmpfs", board.c_str(), "tmpfs", MS_REMOUNT, "size=4m"), 0) << std::strerror(errno);
  RunResult again = inst.Run({"TOSS"});
  ASSERT_EQ(again.exitCode, 0) << again.output;
  std::set<std::string> filed;
  for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
    EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    if (m.wellFormed && !m.body.empty()) filed.insert(m.body.back());
  }
  EXPECT_EQ(filed, all);
  EXPECT_TRUE(inst.List("in").empty());
}

// --- killed runs

// Starts the gateway in the installation, its output thrown away.
pid_t Start(const Installation& inst, const char* job) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(inst.dir().c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(inst.binary().c_str()), const_cast<char*>(job), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LANG=C"), const_cast<char*>("TZ=UTC"),
                    nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  return pid;
}

// Runs `job` again and again, each time killed with SIGKILL after a random
// delay that grows from run to run (so that the work can get further each
// time), at most kKills times and for at most kKillTime, until a run ends by
// itself. Returns how many runs were killed.
int KillRepeatedly(const Installation& inst, const char* job, unsigned seed) {
  constexpr int kKills = 30;
  constexpr auto kKillTime = std::chrono::seconds(20);
  std::mt19937 random(seed);
  const auto end = std::chrono::steady_clock::now() + kKillTime;
  int killed = 0;
  for (int i = 0; i < kKills && std::chrono::steady_clock::now() < end; ++i) {
    std::uniform_int_distribution<int> delay(1, 20 + 15 * i);
    pid_t pid = Start(inst, job);
    if (pid < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSIGNALED(status)) break;
    ++killed;
  }
  return killed;
}

TEST_F(RobustE2eTest, KilledTossesLoseNoMessageAndLeaveNoHalfFile) {
  constexpr int kPackets = 6;
  constexpr int kPerPacket = 400;
  std::set<std::string> expected;
  for (int p = 0; p < kPackets; ++p) {
    PacketBuilder b;
    for (int m = 0; m < kPerPacket; ++m) {
      const std::string id = std::to_string(p) + "-" + std::to_string(m);
      char serial[9];
      std::snprintf(serial, sizeof serial, "%08X", 0x10000000u + static_cast<unsigned>(p * kPerPacket + m));
      expected.insert("End of " + id);
      b.Message("All", "Killer", "Message " + id,
                EchoBody("TEST", std::string("\x01MSGID: 2:5020/7 ") + serial + "\rMessage " + id + "\r" +
                                     std::string(60, 'k') + "\rEnd of " + id + "\r"));
    }
    inst.Write("in/p" + std::to_string(p) + ".pkt", b.End().bytes);
  }

  int killed = KillRepeatedly(inst, "TOSS", 20261223);
  RecordProperty("kills", killed);
  RunResult last = inst.Run({"TOSS"});
  ASSERT_EQ(last.exitCode, 0) << "after " << killed << " kills\n" << last.output;

  EXPECT_TRUE(inst.List("in").empty()) << "after " << killed << " kills";
  std::set<std::string> filed;
  for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
    ASSERT_TRUE(IsMessageFileName(name)) << "unexpected file " << name << " after " << killed << " kills";
    ASSERT_TRUE(m.wellFormed && m.body.size() == 3) << name << " is not whole";
    const std::string id = m.body[2].substr(std::string("End of ").size());
    EXPECT_EQ(m.body[0], "Message " + id) << name;
    EXPECT_EQ(HeaderValue(m, "Subject"), " Message " + id) << name;
    filed.insert(m.body[2]);
  }
  EXPECT_EQ(filed, expected) << "after " << killed << " kills";
  EXPECT_EQ(Messages("NB/FIDO/BAD").size(), 0u);
}

TEST_F(RobustE2eTest, KilledScansSendEveryMessageInWholePackets) {
  constexpr int kFiles = 800;
  std::set<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.cnb", 0x20000000u + static_cast<unsigned>(i));
    const std::string rel = std::string("NB/FIDO/TEST/") + name;
    inst.Write(rel, "From: \"Jan Novak\" <jnovak>\r\nTo: All\r\nSubject: Scan " + std::to_string(i) +
                        "\r\nDate: Wed, 21 Dec 1994 16:03:58 +0100\r\n\r\nScan body " + std::to_string(i) + "\r\n" +
                        std::string(300, 's') + "\r\n");
    fs::permissions(inst.Path(rel), fs::perms::owner_exec, fs::perm_options::add);  // archive: to be sent
    expected.insert("Scan body " + std::to_string(i));
  }

  int killed = KillRepeatedly(inst, "SCAN", 1994);
  RecordProperty("kills", killed);
  RunResult last = inst.Run({"SCAN"});
  ASSERT_EQ(last.exitCode, 0) << "after " << killed << " kills\n" << last.output;

  std::set<std::string> sent;
  size_t packets = 0;
  for (const std::string& name : inst.List("out")) {
    ASSERT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{8}\\.pkt"))) << "unexpected file " << name;
    ReadPacket packet = DecodePacket(inst.Read("out/" + name));
    EXPECT_TRUE(packet.whole) << name << " is not whole, after " << killed << " kills";
    ++packets;
    for (const PacketMessage& m : packet.messages) {
      for (const std::string& line : m.body) {
        if (line.rfind("Scan body ", 0) == 0) sent.insert(line);
      }
    }
  }
  EXPECT_GE(packets, 1u);
  EXPECT_EQ(sent, expected) << "after " << killed << " kills";

  // Everything is marked sent: the next scan has nothing to send.
  const std::vector<std::string> before = inst.List("out");
  RunResult idle = inst.Run({"SCAN"});
  ASSERT_EQ(idle.exitCode, 0) << idle.output;
  EXPECT_EQ(inst.List("out"), before);
}

}  // namespace
