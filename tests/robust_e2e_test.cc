// Nothing lost, nothing half-done, nothing outside the mail directories:
// hostile packets, a terminal that must not see escape sequences, failing
// writes (every message still filed exactly once) and a full disk.
#include <gtest/gtest.h>

#include "robust_e2e.h"

namespace {

using namespace vorlix::robust;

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
    vorlix::Gateway gateway;
    try {
      vorlix::RunGateway(gateway, 2, argv);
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
    vorlix::testing::FakePlatform fake(vorlix::testing::Storage::kDisk);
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
      vorlix::testing::FakePlatform fake(vorlix::testing::Storage::kDisk);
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
      // The stop took the packet's temporary files away, unless its commit
      // record keeps them for the next run to name.
      if (!fake.Exists("vorlixt.rec")) {
        for (const char* dir : {"NB/FIDO/TEST", "mail"}) {
          for (const std::string& name : fake.List(dir)) EXPECT_NE(name[0], '.') << where << ": left " << name;
        }
      }

      Outcome again = Toss(fake);
      ASSERT_EQ(again.exitCode, 0) << where << "\n" << again.console;
      // Every message exactly once.
      filed = Filed(fake, where + ", run again");
      EXPECT_EQ(filed, std::multiset<std::string>(kAll.begin(), kAll.end())) << where;
      EXPECT_FALSE(fake.Exists("vorlixt.rec")) << where;
      EXPECT_TRUE(fake.List("in").empty()) << where;
      for (const char* dir : {"NB/FIDO/TEST", "mail"}) {
        for (const std::string& name : fake.List(dir)) EXPECT_NE(name[0], '.') << where << ": left " << name;
      }
    }
  }
}

// A test double whose renames to message file names fail while `failing`.
class RenameFailingPlatform : public vorlix::testing::FakePlatform {
 public:
  RenameFailingPlatform() : FakePlatform(vorlix::testing::Storage::kDisk) {}
  vorlix::DosError Rename(const std::string& from, const std::string& to) override {
    if (failing && to.size() > 4 && to.compare(to.size() - 4, 4, ".cnb") == 0) return vorlix::kDosAccessDenied;
    return FakePlatform::Rename(from, to);
  }
  bool failing = true;
};

// A packet whose messages are committed but could not all be named: the
// next run names them before anything else, once each, and deletes the
// packet only when it is still the one that was tossed.
TEST_F(FailingWriteTest, CommittedPacketIsFinishedByTheNextRun) {
  for (bool newPacketMeanwhile : {false, true}) {
    const std::string where = newPacketMeanwhile ? "a new packet of the same name" : "the same packet";
    RenameFailingPlatform fake;
    Install(fake);
    Outcome failed = Toss(fake);
    EXPECT_NE(failed.console.find("+++ Rename error"), std::string::npos) << failed.console;
    EXPECT_NE(failed.exitCode, 0) << failed.console;
    ASSERT_TRUE(fake.Exists("vorlixt.rec")) << failed.console;
    ASSERT_TRUE(fake.Exists("in/small.pkt"));
    const std::string fresh =
        PacketBuilder().Message("All", "Writer", "Fresh", EchoBody("TEST", "Fresh\rEnd of fresh\r")).End().bytes;
    if (newPacketMeanwhile) fake.WriteFile("in/small.pkt", fresh);
    // One file as a rename by link and unlink leaves it when stopped between
    // the two: under both names.
    for (const std::string& name : fake.List("NB/FIDO/TEST")) {
      if (name.rfind(".vorlix-", 0) != 0) continue;
      const std::string final = name.substr(8, 8) + ".cnb";
      ASSERT_EQ(::link(fake.Path("NB/FIDO/TEST/" + name).c_str(), fake.Path("NB/FIDO/TEST/" + final).c_str()), 0);
      break;
    }

    fake.failing = false;
    Outcome again = Toss(fake);
    ASSERT_EQ(again.exitCode, 0) << where << "\n" << again.console;
    std::multiset<std::string> expected(kAll.begin(), kAll.end());
    if (newPacketMeanwhile) expected.insert("End of fresh");
    EXPECT_EQ(Filed(fake, where), expected) << again.console;
    EXPECT_FALSE(fake.Exists("vorlixt.rec")) << where;
    EXPECT_TRUE(fake.List("in").empty()) << where;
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

}  // namespace
