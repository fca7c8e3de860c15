// Runs killed at random moments lose no message, leave no half file and send
// every message in whole packets.
#include <gtest/gtest.h>

#include "robust_e2e.h"

namespace {

using namespace vorlix::robust;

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
