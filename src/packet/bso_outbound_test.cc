#include "packet/bso_outbound.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_fake.h"

namespace vorlix {
namespace {

TEST(BsoFlowTarget, NamesFollowZoneNetNodePointAndFlavour) {
  struct Case {
    FidoAddress to;
    char flavour;
    std::string flow;
    std::string busy;
  };
  const Case cases[] = {
      {{2, 5020, 1, 0}, 'f', "OUT\\139c0001.flo", "OUT\\139c0001.bsy"},
      {{2, 5020, 1, 0}, 'c', "OUT\\139c0001.clo", "OUT\\139c0001.bsy"},
      {{2, 65535, 4096, 0}, 'h', "OUT\\ffff1000.hlo", "OUT\\ffff1000.bsy"},
      // A point has a directory of its own under its boss node's name.
      {{2, 5020, 1, 7}, 'f', "OUT\\139c0001.pnt\\00000007.flo", "OUT\\139c0001.pnt\\00000007.bsy"},
      // Another zone than ours: the outbound with the zone as extension.
      {{1, 261, 38, 0}, 'd', "OUT.001\\01050026.dlo", "OUT.001\\01050026.bsy"},
      {{300, 1, 2, 3}, 'i', "OUT.12c\\00010002.pnt\\00000003.ilo", "OUT.12c\\00010002.pnt\\00000003.bsy"},
  };
  for (const Case& c : cases) {
    // The outbound directory spelt with its trailing separator is the same one.
    for (const char* outbound : {"OUT", "OUT\\", "OUT/"}) {
      const FlowTarget t = BsoFlowTarget(outbound, 2, c.to, c.flavour);
      EXPECT_EQ(t.flowPath, c.flow) << outbound;
      EXPECT_EQ(t.busyPath, c.busy) << outbound;
    }
  }
}

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeDir("out");
    fake.WriteFile("out/1D95807D.pkt", "packet");
    target = BsoFlowTarget(fake.Path("out"), 2, FidoAddress{2, 5020, 1, 0}, kFlavourNormal);
    packet = fake.Path("out/1D95807D.pkt");
    line = "^" + fake.CanonicalPath(packet) + "\n";
  }
  HandOver Hand(uint32_t wait = 0) { return HandPacketToFlow(target, packet, wait, &error); }

  testing::FakePlatform fake;
  FlowTarget target;
  std::string packet;
  std::string line;
  int error = 0;
};

TEST_F(HandOverTest, AppendsOneLineOnceAndFreesTheBusyFlag) {
  fake.WriteFile("out/139c0001.flo", "^/other/0000ABCD.pkt\n#/files/report.txt");
  EXPECT_EQ(Hand(), HandOver::kDone);
  // Taken again (a run that stopped before its record went): no second line.
  EXPECT_EQ(Hand(), HandOver::kDone);
  EXPECT_EQ(fake.ReadFile("out/139c0001.flo"), "^/other/0000ABCD.pkt\n#/files/report.txt\n" + line);
  EXPECT_FALSE(fake.Exists("out/139c0001.bsy"));
}

TEST_F(HandOverTest, ALineTheMailerMarkedSentCountsAsListed) {
  // The mailer writes "~" over the line's first letter once it is sent.
  const std::string sent = "~" + line.substr(1);
  fake.WriteFile("out/139c0001.flo", sent);
  EXPECT_EQ(Hand(), HandOver::kDone);
  EXPECT_EQ(fake.ReadFile("out/139c0001.flo"), sent);
}

TEST_F(HandOverTest, APacketAlreadySentAndDeletedIsNotListedAgain) {
  ASSERT_EQ(fake.Remove(packet), kDosOk);
  EXPECT_EQ(Hand(), HandOver::kDone);
  EXPECT_FALSE(fake.Exists("out/139c0001.flo"));
}

TEST_F(HandOverTest, ABusyFlagOfAnotherProgramIsWaitedForThenLeftAlone) {
  fake.WriteFile("out/139c0001.bsy", "1234");
  EXPECT_EQ(Hand(3), HandOver::kBusy);
  EXPECT_EQ(fake.sleptMs, 3000u);
  EXPECT_EQ(fake.ReadFile("out/139c0001.bsy"), "1234");  // not ours to remove
  EXPECT_FALSE(fake.Exists("out/139c0001.flo"));
  EXPECT_TRUE(fake.Exists("out/1D95807D.pkt"));
}

TEST_F(HandOverTest, MakesTheDirectoriesOfAPointInAnotherZone) {
  target = BsoFlowTarget(fake.Path("out"), 2, FidoAddress{1, 261, 38, 5}, 'c');
  EXPECT_EQ(Hand(), HandOver::kDone);
  EXPECT_EQ(fake.ReadFile("out.001/01050026.pnt/00000005.clo"), line);
}

}  // namespace
}  // namespace vorlix
