// What a night leaves behind: a poison packet set aside without holding up
// the packets after it, leftovers of killed runs removed everywhere at
// start-up, and kept packets tossed only once.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>

#include "robust_e2e.h"

namespace {

using namespace vorlix::robust;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;

// The largest resident size of any child this process waited for, in KiB.
long ChildrenPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// Writes in/NAME.pkt: a whole message, then one whose body has no NUL and
// runs `poison` bytes to the packet's end.
void WritePoison(const Installation& inst, const std::string& name, size_t poison) {
  PacketBuilder p;
  p.Message("All", "A", "before", EchoBody("TEST", "Before the poison\r"));
  p.Message("All", "B", "poison", "");
  // The empty body's NUL goes: the body runs on to the packet's end. Written
  // a block at a time: a forked child counts what this process holds as its own.
  std::ofstream out(inst.Path("in/" + name + ".pkt"), std::ios::binary | std::ios::trunc);
  out << p.bytes.substr(0, p.bytes.size() - 1);
  const std::string block(1 << 20, 'p');
  for (size_t written = 0; written < poison; written += block.size()) out << block;
}

// A body without a NUL far past the bound (and to the packet's end): the
// whole message before it is filed, the packet is set aside, the next packet
// is tossed, and memory does not grow with the packet: runs over poison
// packets peak within a few MiB of a run over an ordinary one.
TEST_F(RobustE2eTest, PoisonPacketIsSetAsideAndTheNextOneTossed) {
  inst.Write("in/plain.pkt",
             PacketBuilder().Message("All", "C", "plain", EchoBody("TEST", "An ordinary message\r")).End().bytes);
  ASSERT_FALSE(inst.Run({"TOSS"}).output.empty());
  const long ordinary = ChildrenPeakKiB();
  long peak[2] = {0, 0};
  const size_t poison[2] = {2 * vorlix::kPackedMessageMax, 8 * vorlix::kPackedMessageMax};
  for (int i = 0; i < 2; ++i) {
    const std::string a = "a" + std::to_string(i);
    const std::string b = "b" + std::to_string(i);
    WritePoison(inst, a, poison[i]);
    inst.Write("in/" + b + ".pkt",
               PacketBuilder().Message("All", "C", "after", EchoBody("TEST", "After the poison\r")).End().bytes);
    RunResult r = inst.Run({"TOSS"});
    EXPECT_NE(r.output.find("+++ Packet " + a + ".pkt ends early"), std::string::npos) << r.output;
    EXPECT_TRUE(inst.Exists("in/" + a + ".bad")) << r.output;
    EXPECT_FALSE(inst.Exists("in/" + b + ".pkt")) << r.output;
    peak[i] = ChildrenPeakKiB();  // the highest of any run so far
    fs::remove(inst.Path("in/" + a + ".bad"));
  }
  EXPECT_TRUE(inst.List("in").empty());
  std::multiset<std::string> bodies;
  for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
    if (!m.body.empty()) bodies.insert(m.body.front());
  }
  EXPECT_EQ(bodies, (std::multiset<std::string>{"After the poison", "After the poison", "An ordinary message",
                                                "Before the poison", "Before the poison"}));
  RecordProperty("ordinary_peak_kib", static_cast<int>(ordinary));
  RecordProperty("peak_kib", static_cast<int>(peak[1]));
#if !defined(__SANITIZE_ADDRESS__)
  // A long body slides through the packet buffer instead of being held. (The
  // address sanitizer keeps freed blocks in quarantine, so its peak says
  // nothing about what the program holds.)
  EXPECT_LT(peak[1], ordinary + 6 * 1024) << "KiB";
#endif
}

// Temporary files a killed run left are removed in every board and the
// outbound directory, whatever the job (a scan that sends finds those of the
// boards in its own listing of them); other names stay.
TEST_F(RobustE2eTest, StartUpRemovesLeftoversEverywhere) {
  const std::vector<std::string> leftovers = {"NB/FIDO/TEST/.vorlix-0000ABCD.tmp", "NB/FIDO/BAD/.vorlix-12345678.tmp",
                                              "out/.vorlix-FFFFFFFF.tmp"};
  const std::vector<std::string> kept = {"NB/FIDO/TEST/.vorlix-note.txt", "NB/FIDO/BAD/0000ABCD.tmp",
                                         "out/.vorlix-1234.tmp"};
  const std::vector<std::vector<std::string>> jobs = {{"SCAN"}, {"TOSS"}, {"TOSS", "SCAN"}};
  for (const std::vector<std::string>& job : jobs) {
    SCOPED_TRACE(job.back() + " after " + job.front());
    for (const std::string& rel : leftovers) inst.Write(rel, "half");
    for (const std::string& rel : kept) inst.Write(rel, "mine");
    inst.Write("vorlix.sn$", "");  // the serial lock of a killed scan
    inst.Write("NB/FIDO/TEST/00000001.cnb", "From: sysop\r\nTo: All\r\nSubject: new\r\n\r\nText\r\n");
    std::filesystem::permissions(inst.Path("NB/FIDO/TEST/00000001.cnb"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);  // archive: to be sent

    RunResult r = inst.Run(job);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& rel : leftovers) EXPECT_FALSE(inst.Exists(rel)) << rel;
    for (const std::string& rel : kept) EXPECT_EQ(inst.Read(rel), "mine") << rel;
    EXPECT_FALSE(inst.Exists("vorlix.sn$"));
  }
}

// With "Keep processed packets = Yes" a packet stays under its name and is
// tossed once; a new packet of the same name is tossed; the list forgets a
// packet that went.
TEST_F(RobustE2eTest, KeptPacketsAreTossedOnce) {
  std::string ini = kIni;
  ini.replace(ini.find("Keep processed packets = No"), 27, "Keep processed packets = Yes");
  inst.Write("vorlix.ini", ini);
  auto bodies = [&] {
    std::multiset<std::string> seen;
    for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
      if (!m.body.empty()) seen.insert(m.body.front());
    }
    return seen;
  };
  inst.Write("in/k.pkt", PacketBuilder().Message("All", "A", "one", EchoBody("TEST", "First\r")).End().bytes);
  for (int run = 0; run < 3; ++run) {
    RunResult r = inst.Run({"TOSS"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  EXPECT_EQ(bodies(), std::multiset<std::string>{"First"});
  EXPECT_TRUE(inst.Exists("in/k.pkt"));

  // The mailer delivers another packet under the same name.
  inst.Write("in/k.pkt", PacketBuilder().Message("All", "B", "two", EchoBody("TEST", "Second\r")).End().bytes);
  ASSERT_EQ(inst.Run({"TOSS"}).exitCode, 0);
  ASSERT_EQ(inst.Run({"TOSS"}).exitCode, 0);
  EXPECT_EQ(bodies(), (std::multiset<std::string>{"First", "Second"}));

  fs::remove(inst.Path("in/k.pkt"));
  ASSERT_EQ(inst.Run({"TOSS"}).exitCode, 0);
  EXPECT_EQ(inst.Read("vorlixk.rec").find("k.pkt"), std::string::npos) << inst.Read("vorlixk.rec");
}

}  // namespace
