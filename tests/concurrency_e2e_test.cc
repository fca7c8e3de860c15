// Runs of the real program on one installation at the same time, as cron, the
// mailer's batch file and Pegasus Mail start them: one run at a time, every
// message filed and sent exactly once, and a run that cannot have the lock
// says so and does nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"
#include "report/output.h"

namespace {

namespace fs = std::filesystem;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;

const char kIni[] =
    "Address = 2:5020/99\r\n"
    "Mail exchange address = 2:5020/1\r\n"
    "NoticeBoards path for echos = FIDO\r\n"
    "Board for bad messages = BAD\r\n"
    "Inbound Directory = in\r\n"
    "Outbound Directory = out\r\n"
    "Origin text = Busy board\r\n"
    "Keep processed packets = No\r\n"
    "Log file = gate.log\r\n";

// How many times each wanted line occurs; lines not wanted are not counted.
using Tally = std::map<std::string, int>;

class ConcurrencyE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Write("vorlix.ini", std::string(kIni) + "Wait for another run = 120\r\n");
    inst.Write("pmsystem.ini", "Static new mail directory path = " + inst.dir() + "mail\r\n");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
    inst.Write("NB/FIDO/BAD/nb.id", "SHORTNAME: BAD\r\n");
    for (const char* dir : {"in", "out", "mail"}) inst.Mkdir(dir);
  }

  // Inbound packets of echomail of one minute and without MSGID, so that the
  // runs compete for the same file names; each body ends with "Toss <id>".
  std::vector<std::string> WriteInbound(int packets, int perPacket) {
    std::vector<std::string> ids;
    for (int p = 0; p < packets; ++p) {
      PacketBuilder b;
      for (int m = 0; m < perPacket; ++m) {
        const std::string id = std::to_string(p) + "-" + std::to_string(m);
        ids.push_back("Toss " + id);
        b.Message("All", "Sender", "Message " + id, "AREA:TEST\rText of " + id + "\r" + std::string(80, 't') +
                                                        "\rToss " + id + "\r");
      }
      inst.Write("in/p" + std::to_string(p) + ".pkt", b.End().bytes);
    }
    return ids;
  }

  // Messages of local users waiting in the board to be sent; each body holds
  // "Scan <i>".
  std::vector<std::string> WriteWaiting(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%08X.cnb", 0x20000000u + static_cast<unsigned>(i));
      const std::string rel = std::string("NB/FIDO/TEST/") + name;
      inst.Write(rel, "From: \"Jan Novak\" <jnovak>\r\nTo: All\r\nSubject: Waiting " + std::to_string(i) +
                          "\r\nDate: Wed, 21 Dec 1994 16:03:58 +0100\r\n\r\nScan " + std::to_string(i) + "\r\n" +
                          std::string(200, 's') + "\r\n");
      fs::permissions(inst.Path(rel), fs::perms::owner_exec, fs::perm_options::add);  // archive: to be sent
      ids.push_back("Scan " + std::to_string(i));
    }
    return ids;
  }

  // Starts every run at once (each waits on a pipe that is closed when all
  // are forked) and waits for all; output goes to files, so that no run can
  // stall on a full pipe while another waits for its lock.
  std::vector<RunResult> RunTogether(const std::vector<std::vector<std::string>>& runs) {
    int gate[2];
    EXPECT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    std::vector<std::string> outputs;
    for (size_t i = 0; i < runs.size(); ++i) {
      outputs.push_back(output_dir_ + "/run" + std::to_string(i) + ".txt");
      pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        int out = open(outputs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(inst.dir().c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(inst.binary().c_str())};
        for (const std::string& a : runs[i]) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LANG=C"),
                        const_cast<char*>("TZ=UTC"), nullptr};
        execve(argv[0], argv.data(), envp);
        _exit(127);
      }
      pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<RunResult> results(runs.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      int status = 0;
      while (waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status)) results[i].exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) results[i].exitCode = 128 + WTERMSIG(status);
      results[i].output = ReadHostFile(outputs[i]);
    }
    return results;
  }

  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // How often each wanted text occurs as a line (CR or LF ended) in the
  // files of a directory whose names match `pattern`; other files are
  // reported as unexpected.
  Tally Count(const std::string& dir, const std::vector<std::string>& wanted, const std::string& pattern,
              std::vector<std::string>* unexpected) const {
    Tally tally;
    for (const std::string& w : wanted) tally[w] = 0;
    const std::regex name(pattern);
    for (const std::string& file : inst.List(dir)) {
      if (file == "nb.id") continue;
      if (!std::regex_match(file, name)) {
        unexpected->push_back(dir + "/" + file);
        continue;
      }
      const std::string bytes = inst.Read(dir + "/" + file);
      size_t start = 0;
      while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        auto it = tally.find(bytes.substr(start, end - start));
        if (it != tally.end()) ++it->second;
        start = end + 1;
      }
    }
    return tally;
  }

  // Lost and duplicated among the wanted lines of a tally.
  static void Tell(const Tally& tally, int* lost, int* duplicated) {
    *lost = *duplicated = 0;
    for (const auto& [line, n] : tally) {
      if (n == 0) ++*lost;
      if (n > 1) *duplicated += n - 1;
    }
  }

  static int Waited(const std::vector<RunResult>& results) {
    int waited = 0;
    for (const RunResult& r : results) waited += r.output.find("Waiting up to ") != std::string::npos ? 1 : 0;
    return waited;
  }

  Installation inst;
  Installation outputs_;  // a directory outside the installation for the runs' output
  const std::string output_dir_ = outputs_.dir();
};

const char kMessageFile[] = "[0-9A-F]{8}\\.cnb";
const char kPacketFile[] = "[0-9A-F]{8}\\.pkt";

TEST_F(ConcurrencyE2eTest, TossesTogetherFileEveryMessageOnce) {
  for (int runs : {2, 3}) {
    SCOPED_TRACE(std::to_string(runs) + " tosses");
    for (const std::string& f : inst.List("NB/FIDO/TEST")) {
      if (f != "nb.id") fs::remove(inst.Path("NB/FIDO/TEST/" + f));
    }
    const std::vector<std::string> ids = WriteInbound(6, 300);
    const std::vector<RunResult> results = RunTogether(std::vector<std::vector<std::string>>(runs, {"TOSS"}));
    for (const RunResult& r : results) EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output;
    std::vector<std::string> unexpected;
    const Tally tally = Count("NB/FIDO/TEST", ids, kMessageFile, &unexpected);
    int lost = 0, duplicated = 0;
    Tell(tally, &lost, &duplicated);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    EXPECT_TRUE(inst.List("in").empty());
    EXPECT_TRUE(inst.List("NB/FIDO/BAD") == std::vector<std::string>{"nb.id"});
    RecordProperty("tosses" + std::to_string(runs), std::to_string(ids.size()) + " messages, " +
                                                      std::to_string(lost) + " lost, " + std::to_string(duplicated) +
                                                      " duplicated, " + std::to_string(Waited(results)) + " waited");
  }
}

TEST_F(ConcurrencyE2eTest, ScansTogetherSendEveryMessageOnce) {
  const std::vector<std::string> ids = WriteWaiting(1000);
  const std::vector<RunResult> results = RunTogether({{"SCAN"}, {"SCAN"}});
  for (const RunResult& r : results) EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output;
  std::vector<std::string> unexpected;
  const Tally tally = Count("out", ids, kPacketFile, &unexpected);
  int lost = 0, duplicated = 0;
  Tell(tally, &lost, &duplicated);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  RecordProperty("scans2", std::to_string(ids.size()) + " messages, " + std::to_string(lost) + " lost, " +
                               std::to_string(duplicated) + " duplicated, " + std::to_string(Waited(results)) +
                               " waited");
  // All marked sent: another scan sends nothing.
  const std::vector<std::string> before = inst.List("out");
  EXPECT_EQ(inst.Run({"SCAN"}).exitCode, vorlix::kExitDone);
  EXPECT_EQ(inst.List("out"), before);
}

TEST_F(ConcurrencyE2eTest, TossWithScanFilesAndSendsEachOnce) {
  const std::vector<std::string> tossed = WriteInbound(4, 300);
  const std::vector<std::string> waiting = WriteWaiting(800);
  const std::vector<RunResult> results = RunTogether({{"TOSS"}, {"SCAN"}, {"TOSS", "SCAN"}});
  for (const RunResult& r : results) EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output;
  std::vector<std::string> unexpected;
  int lost = 0, duplicated = 0;
  Tell(Count("NB/FIDO/TEST", tossed, kMessageFile, &unexpected), &lost, &duplicated);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  int sentLost = 0, sentDuplicated = 0;
  // What was tossed is not sent back; what waited is sent once.
  std::vector<std::string> both = waiting;
  both.insert(both.end(), tossed.begin(), tossed.end());
  Tally sent = Count("out", both, kPacketFile, &unexpected);
  for (const std::string& t : tossed) {
    EXPECT_EQ(sent[t], 0) << t << " went back out";
    sent.erase(t);
  }
  Tell(sent, &sentLost, &sentDuplicated);
  EXPECT_EQ(sentLost, 0);
  EXPECT_EQ(sentDuplicated, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_TRUE(inst.List("in").empty());
  RecordProperty("tossWithScan", std::to_string(tossed.size()) + " tossed (" + std::to_string(lost) + " lost, " +
                                     std::to_string(duplicated) + " duplicated), " + std::to_string(waiting.size()) +
                                     " sent (" + std::to_string(sentLost) + " lost, " +
                                     std::to_string(sentDuplicated) + " duplicated), " +
                                     std::to_string(Waited(results)) + " waited");
}

// Pegasus Mail starts NETMAIL once per message, whenever a user sends one:
// the runs wait for each other and for the scan, and every message goes out
// once.
TEST_F(ConcurrencyE2eTest, NetmailsWithScanSendEachOnce) {
  const std::vector<std::string> waiting = WriteWaiting(400);
  std::vector<std::string> netmail;
  std::vector<std::vector<std::string>> runs = {{"SCAN"}};
  for (int i = 0; i < 6; ++i) {
    const std::string file = "netmail" + std::to_string(i) + ".msg";
    inst.Write(file, "From: sysop\r\nTo: SYSOP@2:5020/31\r\nSubject: n" + std::to_string(i) + "\r\n\r\nNetmail " +
                         std::to_string(i) + "\r\n");
    netmail.push_back("Netmail " + std::to_string(i));
    runs.push_back({"NETMAIL", file});
  }
  const std::vector<RunResult> results = RunTogether(runs);
  for (const RunResult& r : results) EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output;
  std::vector<std::string> all = waiting;
  all.insert(all.end(), netmail.begin(), netmail.end());
  std::vector<std::string> unexpected;
  int lost = 0, duplicated = 0;
  Tell(Count("out", all, kPacketFile, &unexpected), &lost, &duplicated);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_EQ(inst.List("out").size(), 7u) << "a packet of the scan and one per netmail";
  RecordProperty("netmailsWithScan", std::to_string(netmail.size()) + " netmails and " +
                                         std::to_string(waiting.size()) + " scanned, " + std::to_string(lost) +
                                         " lost, " + std::to_string(duplicated) + " duplicated, " +
                                         std::to_string(Waited(results)) + " waited");
}

// A run that cannot have the lock within its wait does nothing and says why;
// NETMAIL, which Pegasus Mail starts per message, waits the same way.
TEST_F(ConcurrencyE2eTest, RunThatCannotHaveTheLockRefusesAndDoesNothing) {
  inst.Write("vorlix.ini", std::string(kIni) + "Wait for another run = 1\r\n");
  WriteInbound(1, 3);
  inst.Write("msg.txt", "From: \"Jan Novak\" <jnovak>\r\nTo: Petr Dvorak @ 2:5020/7\r\nSubject: Hi\r\n\r\nHello\r\n");
  // Another process holds the lock (this test, in a child that keeps it).
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open(inst.Path("vorlix.lck").c_str(), O_RDWR | O_CREAT, 0644);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    char ok = fcntl(fd, F_SETLK, &whole) == 0 ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"TOSS"}, {"NETMAIL", "msg.txt"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = inst.Run(args);
    EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output;
    EXPECT_NE(r.output.find("Waiting up to 1 s for another run of the gateway to end"), std::string::npos) << r.output;
    const std::string refusal = "+++ Another run of the gateway holds " + inst.dir() + "vorlix.lck after 1 s";
    EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
    EXPECT_NE(inst.Read("GATE.LOG").find(refusal), std::string::npos);
  }
  EXPECT_EQ(inst.List("in"), std::vector<std::string>{"p0.pkt"}) << "not tossed";
  EXPECT_TRUE(inst.List("out").empty()) << "no packet";
  // The holder dies: its lock goes with it, and the next run works.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  RunResult r = inst.Run({"TOSS"});
  EXPECT_EQ(r.exitCode, vorlix::kExitDone) << r.output;
  EXPECT_EQ(r.output.find("Waiting"), std::string::npos) << r.output;
  EXPECT_TRUE(inst.List("in").empty());
}

}  // namespace
