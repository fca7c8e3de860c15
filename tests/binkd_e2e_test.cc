// The gateway beside binkd, as a sysop runs it: two real binkd processes on
// 127.0.0.1, ours (the point 2:480/100.7) polling the uplink's (2:480/1,
// where crashmail tosses and scans). What the uplink holds for us (a packet
// and an ARCmail bundle) arrives in our inbound and is tossed; what SCAN hands to our binkd outbound reaches
// crashmail with its area, names and text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "binkd_peer.h"
#include "e2e.h"
#include "peer_gateway.h"
#include "peers.h"

namespace {

using vorlix::e2e::Binkd;
using vorlix::e2e::Crashmail;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::e2e::StoredMessage;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class BinkdE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& m : {uplink.missing(), crashmail.missing()}) {
      if (!m.empty()) GTEST_SKIP() << m;
    }
    if (!vorlix::ArchivesSupported()) {
      GTEST_SKIP() << "built without an archive reader: the gateway opens no ARCmail bundles; binkd test skipped";
    }
    const uint16_t port = vorlix::e2e::FreeLoopbackPort();
    ASSERT_NE(port, 0) << "no free port on 127.0.0.1";
    vorlix::e2e::MakeGateway(inst, "2:480/100.7", "Outbound style = BSO\r\n");
    crashmail.Configure({{"2:480/100.7", ""}}, {"CZ.PROG", "R50"});
    // The uplink's binkd sends from crashmail's outbound and delivers into
    // its inbound; ours uses the gateway's two directories.
    uplink.Configure("2:480/1@fidonet", crashmail.dir() + "out", crashmail.dir() + "in",
                     {{"2:480/100.7@fidonet", "-", "secret"}}, port);
    // After a session that brought packets our binkd runs the toss, as the
    // README shows it.
    ours.Configure("2:480/100.7@fidonet", inst.Path("out"), inst.Path("in"),
                   {{"2:480/1@fidonet", "127.0.0.1:" + std::to_string(port), "secret"}}, 0,
                   "exec \"/bin/sh -c 'cd " + inst.dir() + " && ./vorlix TOSS >toss.out 2>&1'\"" +
                       " *.pkt *.su? *.mo? *.tu? *.we? *.th? *.fr? *.sa?\n");
    ASSERT_TRUE(uplink.Start()) << uplink.Log();
  }

  // Our binkd calls the uplink once and quits when nothing is left to send.
  void Poll() {
    RunResult r = ours.Poll("2:480/1");
    ASSERT_FALSE(r.timedOut) << ours.Log();
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput << ours.Log();
  }

  Installation inst;
  Crashmail crashmail{inst};
  Binkd uplink{inst, "uplink"};
  Binkd ours{inst, "binkd"};
};

TEST_F(BinkdE2eTest, EchomailGoesBothWaysThroughTwoBinkdSessions) {
  // The uplink holds two messages of CZ.PROG for us, scanned by crashmail:
  // one packed into an ARCmail bundle, one a bare packet.
  auto post = [this](int number, const std::string& subject) {
    StoredMessage m;
    m.fromName = "Petr Dvorak";
    m.toName = "All";
    m.subject = subject;
    m.date = "21 Dec 94  16:03:58";
    m.text = "Hello from the node\r";
    m.origNet = 480;
    m.origNode = 1;
    m.attribute = 0x0100;  // local
    crashmail.Post("CZ.PROG", number, m);
    RunResult scanned = crashmail.Scan();
    ASSERT_EQ(scanned.exitCode, 0) << scanned.output << crashmail.Log();
  };
  post(2, "In a bundle");  // 1.msg is the high-water mark
  // crashmail lists its packet in the point's flow file; the packer of the
  // uplink would have put it into a bundle listed there instead.
  auto packets = vorlix::e2e::FilesBelow(crashmail.dir() + "pkt", {".pkt"});
  ASSERT_EQ(packets.size(), 1u) << crashmail.Log();
  std::filesystem::remove(packets[0].first);
  inst.Write("crashmail/bundles/01e0ff01.mo0", vorlix::e2e::StoredZip({{"5d9a0001.pkt", packets[0].second}}));
  inst.Write("crashmail/out/01e00064.pnt/00000007.flo", "^" + crashmail.dir() + "bundles/01e0ff01.mo0\n");
  post(3, "From the uplink");
  ASSERT_EQ(crashmail.Outbound().size(), 1u) << crashmail.Log();

  // Both arrive, and binkd's exec tossed them before the poll ended.
  Poll();
  EXPECT_TRUE(crashmail.Outbound().empty()) << uplink.Log();
  EXPECT_FALSE(inst.Exists("crashmail/bundles/01e0ff01.mo0")) << uplink.Log();
  std::vector<std::string> left;  // the toss's own hidden work directory aside
  for (const std::string& n : inst.List("in")) {
    if (n[0] != '.') left.push_back(n);
  }
  EXPECT_TRUE(left.empty()) << left[0] << ours.Log() << inst.Read("toss.out");
  std::vector<std::string> files = vorlix::e2e::MessageFiles(inst, "NB/FIDO/CZPROG");
  ASSERT_EQ(files.size(), 2u) << ours.Log() << inst.Read("toss.out");
  const std::string both = files[0] + files[1];
  EXPECT_TRUE(Contains(both, "SUBJECT: In a bundle")) << both;
  EXPECT_TRUE(Contains(both, "SUBJECT: From the uplink")) << both;
  EXPECT_TRUE(Contains(files[0], "Hello from the node")) << files[0];

  // A local message goes out through our binkd's outbound.
  vorlix::e2e::PostToBoard(inst, "NB/FIDO/R50/0000000B.CNB",
                           vorlix::e2e::Latin2Message("Jan Novak <JNOVAK@ADMIN>", "Petr Dvorak", "Region",
                                                      "About R50\r\n"));
  RunResult scan = inst.Run({"SCAN"});
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  const std::string flow = inst.Read("out/01e00001.flo");
  ASSERT_EQ(flow.substr(0, 1), "^") << flow;
  EXPECT_FALSE(inst.Exists("out/01e00001.bsy"));

  Poll();
  // binkd deleted the packet it sent, as "^" asks.
  EXPECT_TRUE(vorlix::e2e::GatewayPackets(inst).empty()) << ours.Log();
  RunResult peerToss = crashmail.Toss();
  ASSERT_EQ(peerToss.exitCode, 0) << peerToss.output;
  std::vector<StoredMessage> r50 = crashmail.Messages("R50");
  ASSERT_EQ(r50.size(), 1u) << crashmail.Log() << uplink.Log();
  EXPECT_EQ(r50[0].fromName, "Jan Novak");
  EXPECT_EQ(r50[0].toName, "Petr Dvorak");
  EXPECT_EQ(r50[0].subject, "Region");
  EXPECT_TRUE(Contains(r50[0].text, "About R50")) << r50[0].text;
  EXPECT_TRUE(crashmail.Messages("BAD").empty());
}

}  // namespace
