// Runs killed with SIGKILL at random moments, again and again, while new work
// keeps arriving: every message is filed (TOSS) or sent and marked sent
// (SCAN) exactly once, and nothing is left half done.
//
// VORLIX_KILLS sets how many kills each test makes (200 by default);
// scripts/kill-test runs them with many more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"
#include "robust_e2e.h"

namespace {

namespace fs = std::filesystem;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using namespace vorlix::robust;

using Clock = std::chrono::steady_clock;

int KillTarget() {
  const char* text = std::getenv("VORLIX_KILLS");
  const int n = text == nullptr ? 0 : std::atoi(text);
  return n > 0 ? n : 200;
}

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

// Waits for the run; true when it ended by itself with exit code 0.
bool Finish(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

struct Tally {
  int kills = 0;
  int finishedRuns = 0;  // runs that ended by themselves between the kills
  size_t lost = 0;
  size_t duplicated = 0;
  size_t partial = 0;  // half files, unnamed temporary files, packets not whole, records left
};

void Report(const char* job, const Tally& t) {
  std::printf("kill test %s: kills=%d finished=%d lost=%zu duplicated=%zu partial=%zu\n", job, t.kills,
              t.finishedRuns, t.lost, t.duplicated, t.partial);
  ::testing::Test::RecordProperty("kills", t.kills);
  ::testing::Test::RecordProperty("lost", static_cast<int>(t.lost));
  ::testing::Test::RecordProperty("duplicated", static_cast<int>(t.duplicated));
  ::testing::Test::RecordProperty("partial", static_cast<int>(t.partial));
}

// Runs `job` again and again, each run killed after a random time between 0
// and a little more than an undisturbed run takes, so that kills fall in
// every phase of it; `refill` gives it new work whenever its work is done.
// How long a run takes is learnt as it goes (the machine may be busy): from
// the runs that end before their kill, and longer when none does.
// Stops after KillTarget() kills (or a generous time, which fails the test).
template <typename Refill>
Tally KillRepeatedly(const Installation& inst, const char* job, unsigned seed, Refill refill) {
  using std::chrono::microseconds;
  refill();
  auto started = Clock::now();
  RunResult first = inst.Run({job});
  EXPECT_EQ(first.exitCode, 0) << first.output;
  double estimate = static_cast<double>(std::chrono::duration_cast<microseconds>(Clock::now() - started).count());

  Tally tally;
  const int target = KillTarget();
  const auto end = Clock::now() + std::chrono::seconds(60) + target * std::chrono::seconds(1);
  std::mt19937 random(seed);
  int killedInARow = 0;
  refill();
  while (tally.kills < target && Clock::now() < end) {
    std::uniform_int_distribution<long> delay(0, static_cast<long>(estimate * 1.25));
    started = Clock::now();
    pid_t pid = Start(inst, job);
    if (pid < 0) break;
    std::this_thread::sleep_for(microseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    const bool finished = Finish(pid, &status);
    const auto took = std::chrono::duration_cast<microseconds>(Clock::now() - started).count();
    if (WIFSIGNALED(status)) {
      ++tally.kills;
      if (++killedInARow == 20) {
        estimate *= 1.25;
        killedInARow = 0;
      }
    } else {
      EXPECT_TRUE(finished) << job << " ended with status " << status;
      ++tally.finishedRuns;
      killedInARow = 0;
      estimate = 0.7 * estimate + 0.3 * static_cast<double>(took);
    }
    refill();
  }
  EXPECT_GE(tally.kills, target) << "time ran out; a run took about " << estimate << " us";
  return tally;
}

class KillE2eTest : public RobustE2eTest {
 protected:
  // Temporary files and commit records anywhere in the installation.
  size_t Leftovers() const {
    size_t found = 0;
    for (const std::string& entry : Tree(inst.dir())) {
      const std::string name = fs::path(entry).filename().string();
      if (name.rfind(".vorlix-", 0) == 0 || name.find(".rec") != std::string::npos) {
        ADD_FAILURE() << "left: " << entry;
        ++found;
      }
    }
    return found;
  }
};

TEST_F(KillE2eTest, KilledTossesFileEveryMessageExactlyOnce) {
  constexpr int kPackets = 3;
  constexpr int kPerPacket = 30;
  std::map<std::string, int> expected;  // message id -> 0
  int batch = 0;
  auto refill = [&] {
    for (const std::string& name : inst.List("in")) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pkt") == 0) return;
    }
    for (int p = 0; p < kPackets; ++p) {
      PacketBuilder b;
      for (int m = 0; m < kPerPacket; ++m) {
        const std::string id = std::to_string(batch) + "-" + std::to_string(p) + "-" + std::to_string(m);
        char serial[9];
        std::snprintf(serial, sizeof serial, "%08X", static_cast<unsigned>((batch * kPackets + p) * kPerPacket + m));
        expected[id] = 0;
        b.Message("All", "Killer", "Message " + id,
                  EchoBody("TEST", std::string("\x01MSGID: 2:5020/7 ") + serial + "\rMessage " + id + "\r" +
                                       std::string(60, 'k') + "\rEnd of " + id + "\r"));
      }
      inst.Write("in/b" + std::to_string(batch) + "p" + std::to_string(p) + ".pkt", b.End().bytes);
    }
    ++batch;
  };

  Tally tally = KillRepeatedly(inst, "TOSS", 20261223, refill);
  RunResult last = inst.Run({"TOSS"});
  ASSERT_EQ(last.exitCode, 0) << "after " << tally.kills << " kills\n" << last.output;
  EXPECT_TRUE(inst.List("in").empty()) << "after " << tally.kills << " kills";

  std::map<std::string, int> filed = expected;
  for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
    if (name.rfind(".vorlix-", 0) == 0) continue;  // counted with the leftovers
    if (!IsMessageFileName(name) || !m.wellFormed || m.body.size() != 3 ||
        m.body[2].rfind("End of ", 0) != 0) {
      ADD_FAILURE() << name << " is not whole";
      ++tally.partial;
      continue;
    }
    const std::string id = m.body[2].substr(std::string("End of ").size());
    EXPECT_EQ(m.body[0], "Message " + id) << name;
    EXPECT_EQ(HeaderValue(m, "Subject"), " Message " + id) << name;
    ++filed[id];
  }
  for (const auto& [id, count] : filed) {
    if (count == 0) ++tally.lost;
    if (count > 1) tally.duplicated += static_cast<size_t>(count - 1);
  }
  tally.partial += Leftovers();
  EXPECT_EQ(filed.size(), expected.size()) << "messages that were never sent";
  EXPECT_EQ(Messages("NB/FIDO/BAD").size(), 0u);
  Report("TOSS", tally);
  EXPECT_EQ(tally.lost, 0u);
  EXPECT_EQ(tally.duplicated, 0u);
  EXPECT_EQ(tally.partial, 0u);
}

TEST_F(KillE2eTest, KilledScansSendEveryMessageExactlyOnce) {
  constexpr int kPerBatch = 60;
  std::map<std::string, int> expected;  // body line -> 0
  int written = 0;
  auto waiting = [&] {
    for (const std::string& name : inst.List("NB/FIDO/TEST")) {
      if (name == "nb.id") continue;
      if ((fs::status(inst.Path("NB/FIDO/TEST/" + name)).permissions() & fs::perms::owner_exec) != fs::perms::none) {
        return true;
      }
    }
    return false;
  };
  auto refill = [&] {
    if (waiting()) return;
    for (int i = 0; i < kPerBatch; ++i, ++written) {
      char name[16];
      std::snprintf(name, sizeof name, "%08X.cnb", 0x20000000u + static_cast<unsigned>(written));
      const std::string rel = std::string("NB/FIDO/TEST/") + name;
      const std::string body = "Scan body " + std::to_string(written);
      inst.Write(rel, "From: \"Jan Novak\" <jnovak>\r\nTo: All\r\nSubject: Scan " + std::to_string(written) +
                          "\r\nDate: Wed, 21 Dec 1994 16:03:58 +0100\r\n\r\n" + body + "\r\n" +
                          std::string(300, 's') + "\r\n");
      fs::permissions(inst.Path(rel), fs::perms::owner_exec, fs::perm_options::add);  // archive: to be sent
      expected[body] = 0;
    }
  };

  Tally tally = KillRepeatedly(inst, "SCAN", 1994, refill);
  RunResult last = inst.Run({"SCAN"});
  ASSERT_EQ(last.exitCode, 0) << "after " << tally.kills << " kills\n" << last.output;
  EXPECT_FALSE(waiting()) << "messages left marked to be sent";

  std::map<std::string, int> sent = expected;
  for (const std::string& name : inst.List("out")) {
    if (name.rfind(".vorlix-", 0) == 0) continue;  // counted with the leftovers
    if (!std::regex_match(name, std::regex("[0-9A-F]{8}\\.pkt"))) {
      ADD_FAILURE() << "unexpected file " << name;
      ++tally.partial;
      continue;
    }
    ReadPacket packet = DecodePacket(inst.Read("out/" + name));
    if (!packet.whole) {
      ADD_FAILURE() << name << " is not whole";
      ++tally.partial;
    }
    for (const PacketMessage& m : packet.messages) {
      for (const std::string& line : m.body) {
        if (line.rfind("Scan body ", 0) == 0) ++sent[line];
      }
    }
  }
  for (const auto& [body, count] : sent) {
    if (count == 0) ++tally.lost;
    if (count > 1) tally.duplicated += static_cast<size_t>(count - 1);
  }
  tally.partial += Leftovers();
  EXPECT_EQ(sent.size(), expected.size()) << "messages that were never written";
  Report("SCAN", tally);
  EXPECT_EQ(tally.lost, 0u);
  EXPECT_EQ(tally.duplicated, 0u);
  EXPECT_EQ(tally.partial, 0u);

  // Everything is marked sent: the next scan has nothing to send.
  const std::vector<std::string> before = inst.List("out");
  RunResult idle = inst.Run({"SCAN"});
  ASSERT_EQ(idle.exitCode, 0) << idle.output;
  EXPECT_EQ(inst.List("out"), before);
}

}  // namespace
