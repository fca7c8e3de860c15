// What a night leaves behind: a poison packet set aside without holding up
// the packets after it, leftovers of killed runs removed everywhere at
// start-up, and kept packets tossed only once.
#include <gtest/gtest.h>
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

// A body without a NUL far past the bound (and to the packet's end): the
// whole message before it is filed, the packet is set aside, the next packet
// is tossed, and memory stays near the bound however big the packet is.
TEST_F(RobustE2eTest, PoisonPacketIsSetAsideAndTheNextOneTossed) {
  constexpr size_t kPoison = 8 * vorlix::kPackedMessageMax;
  PacketBuilder poison;
  poison.Message("All", "A", "before", EchoBody("TEST", "Before the poison\r"));
  poison.Message("All", "B", "poison", "");
  // The empty body's NUL goes: the body runs on to the packet's end.
  std::string bytes = poison.bytes.substr(0, poison.bytes.size() - 1) + std::string(kPoison, 'p');
  inst.Write("in/a.pkt", bytes);
  std::string().swap(bytes);  // a forked child would count it as its own
  inst.Write("in/b.pkt", PacketBuilder().Message("All", "C", "after", EchoBody("TEST", "After the poison\r")).End().bytes);

  RunResult r = inst.Run({"TOSS"});
  EXPECT_NE(r.output.find("+++ Packet a.pkt ends early"), std::string::npos) << r.output;
  EXPECT_TRUE(inst.Exists("in/a.bad")) << r.output;
  EXPECT_FALSE(inst.Exists("in/a.pkt"));
  EXPECT_FALSE(inst.Exists("in/b.pkt")) << r.output;
  std::multiset<std::string> bodies;
  for (const auto& [name, m] : Messages("NB/FIDO/TEST")) {
    if (!m.body.empty()) bodies.insert(m.body.front());
  }
  EXPECT_EQ(bodies, (std::multiset<std::string>{"After the poison", "Before the poison"}));
  // The packet's size doubled would be 1 GiB; the bound, with what a run
  // needs besides, a small part of it.
  RecordProperty("peak_kib", static_cast<int>(ChildrenPeakKiB()));
  EXPECT_LT(ChildrenPeakKiB(), 3 * static_cast<long>(vorlix::kPackedMessageMax) / 1024 + 64 * 1024);
}

// Temporary files a killed run left are removed at start-up in every board
// and the outbound directory, whatever the job; other names stay.
TEST_F(RobustE2eTest, StartUpRemovesLeftoversEverywhere) {
  const std::vector<std::string> leftovers = {"NB/FIDO/TEST/.vorlix-0000ABCD.tmp", "NB/FIDO/BAD/.vorlix-12345678.tmp",
                                              "out/.vorlix-FFFFFFFF.tmp"};
  const std::vector<std::string> kept = {"NB/FIDO/TEST/.vorlix-note.txt", "NB/FIDO/BAD/0000ABCD.tmp",
                                         "out/.vorlix-1234.tmp"};
  for (const std::string& rel : leftovers) inst.Write(rel, "half");
  for (const std::string& rel : kept) inst.Write(rel, "mine");
  inst.Write("vorlix.sn$", "");  // the serial lock of a killed scan

  RunResult r = inst.Run({"SCAN"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const std::string& rel : leftovers) EXPECT_FALSE(inst.Exists(rel)) << rel;
  for (const std::string& rel : kept) EXPECT_EQ(inst.Read(rel), "mine") << rel;
  EXPECT_FALSE(inst.Exists("vorlix.sn$"));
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
