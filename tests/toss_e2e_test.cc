// TOSS in a real run: which inbound packets are read, kept, deleted or set
// aside, and what the console and the log say about them.
#include <gtest/gtest.h>

#include "report/output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using vorlix::testing::SamplePacketHeader;

const char kRoute[] = "  2:5020/1.0-->2:5020/99.0 ";

// The lines that begin with `prefix`, in order.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Installation::Lines(text)) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

// The packet names of the packet lines, in order.
std::vector<std::string> PacketLines(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& line : Installation::Lines(text)) {
    size_t at = line.find(kRoute);
    if (at != std::string::npos && line.find("1994", at) != std::string::npos) names.push_back(line.substr(0, at));
  }
  return names;
}

std::string Echo(const std::string& password, int messages) {
  PacketBuilder p(SamplePacketHeader(password));
  for (int i = 0; i < messages; ++i) {
    p.Message("All", "Jan Novak", "Test " + std::to_string(i), "AREA:TEST\rHello " + std::to_string(i) + "\r");
  }
  return p.End().bytes;
}

class TossE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst.Write("alias.txt", "; aliases\r\n");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
    inst.Mkdir("in");
  }

  void Ini(const std::string& extra) {
    inst.Write("vorlix.ini",
               "Address = 2:5020/99\r\n"
               "Alias file = alias.txt\r\n"
               "NoticeBoards path for echos = FIDO\r\n"
               "Inbound Directory = in\r\n"
               "Log file = toss.log\r\n" +
                   extra);
  }

  // The gateway writes the name in capitals; where names ignore case (Windows)
  // both are the one file.
  std::string Log() const {
    std::error_code ec;
    if (std::filesystem::equivalent(inst.Path("TOSS.LOG"), inst.Path("toss.log"), ec)) return inst.Read("toss.log");
    return inst.Read("TOSS.LOG") + inst.Read("toss.log");
  }

  Installation inst;
};

TEST_F(TossE2eTest, PacketsAcceptedRejectedAndSetAside) {
  Ini("Mail packet password = Secret\r\nKeep processed packets = No\r\n");
  inst.Write("in/a.pkt", Echo("SECRET", 0));
  inst.Write("in/b.pkt", Echo("SECRET", 2));
  inst.Write("in/c.pkt", Echo("WRONG", 1));
  inst.Write("in/d.pkt", Echo("secret", 1));
  std::string cut = Echo("SECRET", 2);
  inst.Write("in/e.pkt", cut.substr(0, cut.size() - 8));

  RunResult r = inst.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, vorlix::kExitRunErrors) << "c.pkt refused, e.pkt set aside" << r.output << r.errorOutput;
  const std::vector<std::string> names = {"a.pkt", "b.pkt", "c.pkt", "d.pkt", "e.pkt"};
  EXPECT_EQ(PacketLines(r.output), names) << r.output;
  EXPECT_EQ(PacketLines(Log()), names) << Log();

  const std::vector<std::string> bad = LinesStarting(r.output, "+++ Packet e.pkt ends early");
  ASSERT_EQ(bad.size(), 1u) << r.output;
  EXPECT_NE(bad[0].find("renamed to e.bad"), std::string::npos) << bad[0];
  EXPECT_EQ(LinesStarting(Log(), "+++ Packet e.pkt ends early"), bad);

  EXPECT_EQ(inst.List("in"), (std::vector<std::string>{"c.pkt", "e.bad"}));
  EXPECT_EQ(inst.Read("in/e.bad"), cut.substr(0, cut.size() - 8)) << "a packet set aside is not changed";
}

// A kept packet stays under its name for whoever reads it after us, and the
// next run does not toss it again.
TEST_F(TossE2eTest, KeptPacketsStayAndAreNotTossedAgain) {
  Ini("Keep processed packets = Yes\r\n");
  inst.Write("in/b.pkt", Echo("", 2));
  inst.Write("in/z.pkt", Echo("ANY", 0));
  ASSERT_EQ(inst.Run({"TOSS"}).exitCode, 0);
  RunResult second = inst.Run({"TOSS"});
  ASSERT_EQ(second.exitCode, 0) << second.output << second.errorOutput;
  EXPECT_TRUE(PacketLines(second.output).empty()) << second.output;
  EXPECT_EQ(PacketLines(Log()), (std::vector<std::string>{"b.pkt", "z.pkt"})) << Log();
  EXPECT_EQ(inst.List("in"), (std::vector<std::string>{"b.pkt", "z.pkt"}));
}

TEST_F(TossE2eTest, NoPacketsNoLines) {
  Ini("Keep processed packets = No\r\n");
  inst.Write("in/note.txt", "not a packet");
  RunResult r = inst.Run({"TOSS"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_TRUE(PacketLines(r.output).empty()) << r.output;
  EXPECT_EQ(r.output.find("+++ Packet"), std::string::npos) << r.output;
  EXPECT_EQ(inst.List("in"), std::vector<std::string>{"note.txt"});
}

}  // namespace
