// ARCmail bundles and the duplicate check in a real run on the real disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/testing/zip_builder.h"
#include "e2e.h"
#include "packet/packet_test_builder.h"
#include "report/output.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::BuildZip;
using vorlix::testing::PacketBuilder;

std::string Echo(const std::vector<std::string>& serials) {
  PacketBuilder p;
  for (const std::string& serial : serials) {
    p.Message("All", "Jan Novak", "Test " + serial, "AREA:TEST\r\x01MSGID: 2:5020/1 " + serial + "\rHello\r");
  }
  return p.End().bytes;
}

class BundleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorlix::ArchivesSupported()) GTEST_SKIP() << "built without an archive reader: bundles are not opened";
    inst.Write("alias.txt", "; aliases\r\n");
    inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
    inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
    inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
    inst.Mkdir("in");
    inst.Write("vorlix.ini",
               "Address = 2:5020/99\r\nAlias file = alias.txt\r\nNoticeBoards path for echos = FIDO\r\n"
               "Inbound Directory = in\r\nKeep processed packets = No\r\nDuplicate check = Yes\r\n");
  }

  size_t Filed() {
    std::vector<std::string> names = inst.List("NB/FIDO/TEST");
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
      return n.size() > 4 && (n.compare(n.size() - 4, 4, ".CNB") == 0 || n.compare(n.size() - 4, 4, ".cnb") == 0);
    }));
  }

  Installation inst;
};

TEST_F(BundleE2eTest, BundlesAreTossedHostileOnesSetAsideResentMessagesCounted) {
  inst.Write("in/0000FFF1.SU0", BuildZip({{"b.pkt", Echo({"2", "3"})}, {"a.pkt", Echo({"1"})}}));
  inst.Write("in/0000fff1.mo0", BuildZip({{"c.pkt", Echo({"3", "4"})}}));  // 3 again: a resend
  inst.Write("in/evil.zip", BuildZip({{"../../escaped.pkt", Echo({"9"})}}));
  RunResult r = inst.Run({"TOSS"});
  EXPECT_EQ(r.exitCode, vorlix::kExitRunErrors) << r.output << r.errorOutput;  // the hostile bundle
  EXPECT_NE(r.output.find("+++ Bundle evil.zip holds a member that is not a packet (\"../../escaped.pkt\"), "
                          "renamed to evil.bad"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Tossed: 3 packets; 4 messages filed, 1 duplicate"), std::string::npos) << r.output;
  EXPECT_EQ(Filed(), 4u);
  EXPECT_EQ(inst.List("in"), (std::vector<std::string>{".vbundle", "evil.bad"}));
  EXPECT_TRUE(inst.List("in/.vbundle").empty());
  EXPECT_FALSE(inst.Exists("escaped.pkt") || inst.Exists("../escaped.pkt"));

  // The uplink sends the first bundle again: nothing is filed twice.
  inst.Write("in/0000fff1.su1", BuildZip({{"b.pkt", Echo({"2", "3"})}, {"a.pkt", Echo({"1"})}}));
  r = inst.Run({"TOSS"});
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_NE(r.output.find("Tossed: 2 packets; 0 messages filed, 3 duplicates"), std::string::npos) << r.output;
  EXPECT_EQ(Filed(), 4u);
}

}  // namespace
