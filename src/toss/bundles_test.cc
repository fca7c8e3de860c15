#include "toss/bundles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/testing/zip_builder.h"
#include "base/run_state.h"
#include "nls/nls.h"
#include "packet/packet_buffer.h"
#include "packet/packet_test_builder.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/toss.h"
#include "toss/toss_fixture.h"

namespace vorlix {
namespace {

using testing::BuildZip;
using testing::PacketBuilder;
using testing::SamplePacketHeader;
using testing::ZipMember;

TEST(BundleNames, WhichNamesAreBundlesAndPackets) {
  for (const char* name : {"0000fff1.su0", "0000FFF1.MO1", "x.tu9", "x.WEz", "x.th5", "x.frA", "x.sa0", "x.zip",
                           "X.ZIP"}) {
    EXPECT_TRUE(IsBundleName(name)) << name;
  }
  for (const char* name : {"x.pkt", "x.su", "x.su01", "x.xx0", "x.su_", "x.su.", ".su0", "su0", "x.zipx", "x.bad"}) {
    EXPECT_FALSE(IsBundleName(name)) << name;
  }
  for (const char* name : {"1D95807D.PKT", "a.pkt", "ab_c-1.Pkt"}) EXPECT_TRUE(IsPacketMemberName(name)) << name;
  for (const char* name : {"../x.pkt", "/x.pkt", "sub/x.pkt", "sub\\x.pkt", "c:x.pkt", ".pkt", "x.pkt.txt",
                           "123456789.pkt", "x y.pkt", "readme.txt", "", "x.pk"}) {
    EXPECT_FALSE(IsPacketMemberName(name)) << name;
  }
}

// A double whose Remove of one name fails, as on a read-only bundle.
class RemoveRefusing : public testing::FakePlatform {
 public:
  std::string refused;
  DosError Remove(const std::string& path) override {
    if (!refused.empty() && path.size() >= refused.size() &&
        path.compare(path.size() - refused.size(), refused.size(), refused) == 0) {
      return kDosAccessDenied;
    }
    return FakePlatform::Remove(path);
  }
};

class BundleTossTest : public ::testing::Test, public testing::TossRecords {
 protected:
  void SetUp() override {
    if (!ArchivesSupported()) GTEST_SKIP() << "built without libarchive: bundles are not opened";
    ResetOutput();
    ResetNls();
    fake.MakeDir("in");
    config.inboundDirectory = fake.Path("in");
    config.keepPackets = false;
    toss.filer = [this](IncomingMessage& m) { File(m); };
  }

  void File(const IncomingMessage& m) {
    filed.push_back(m.subject);
    MarkBuffer(toss.reader.buffer);
    while (!toss.reader.buffer.endOfText) (void)ReadBodyLine(toss.reader.buffer, config.rightMargin);
  }

  static std::string Packet(const std::string& subject) {
    return PacketBuilder(SamplePacketHeader()).Message("Sysop", "Petr", subject, "text\r").End().bytes;
  }

  std::string Console() {
    FlushOutput();
    return fake.console;
  }

  // Everything in the inbound directory and its work directory.
  std::vector<std::string> Inbound() {
    std::vector<std::string> all = fake.List("in");
    if (fake.Exists(std::string("in/") + kBundleWorkDirectory)) {
      for (const std::string& n : fake.List(std::string("in/") + kBundleWorkDirectory)) all.push_back("work/" + n);
    }
    return all;
  }

  RemoveRefusing fake;
  std::vector<std::string> filed;
};

TEST_F(BundleTossTest, PacketsOfBundlesAreTossedInNameOrderAndTheBundleGoes) {
  fake.WriteFile("in/0000fff1.SU0", BuildZip({{"b.pkt", Packet("B")}, {"A.PKT", Packet("A")}}));
  fake.WriteFile("in/0000fff1.mo1", BuildZip({{"c.pkt", Packet("C")}}));
  fake.WriteFile("in/bare.pkt", Packet("bare"));
  ProvedTOSS(context);
  EXPECT_EQ(filed, (std::vector<std::string>{"A", "B", "bare", "C"}));
  EXPECT_EQ(Inbound(), (std::vector<std::string>{kBundleWorkDirectory}));
  EXPECT_FALSE(RunErrorsNoted());
}

TEST_F(BundleTossTest, HostileAndDamagedBundlesAreSetAsideWithNothingWritten) {
  const std::string good = BuildZip({{"a.pkt", Packet("A")}});
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"path up", BuildZip({{"a.pkt", Packet("A")}, {"../x.pkt", Packet("X")}}), "not a packet (\"../x.pkt\")"},
      {"absolute path", BuildZip({{"/tmp/x.pkt", Packet("X")}}), "not a packet"},
      {"subdirectory", BuildZip({{"sub/x.pkt", Packet("X")}}), "not a packet"},
      {"backslash", BuildZip({{"sub\\x.pkt", Packet("X")}}), "not a packet"},
      {"directory entry", BuildZip({{"x.pkt", "", true}}), "not a packet"},
      {"other file", BuildZip({{"a.pkt", Packet("A")}, {"readme.txt", "hi"}}), "not a packet (\"readme.txt\")"},
      {"no packet inside", BuildZip({{"x.pkt", std::string(100, 'Q')}}), "not a packet (\"x.pkt\")"},
      {"short packet", BuildZip({{"x.pkt", "abc"}}), "not a packet (\"x.pkt\")"},
      {"same name twice", BuildZip({{"a.pkt", Packet("A")}, {"A.PKT", Packet("A2")}}), "packet a.pkt twice"},
      {"cut bundle", good.substr(0, good.size() - 30), "is "},
      {"not a zip", std::string(300, 'Z'), "is no ZIP archive"},
      {"bomb", BuildZip({{"a.pkt", Packet("A"), false, kArchiveMemberBytesMax}}), "more than"},
  };
  for (const auto& c : cases) {
    Renew();
    config.inboundDirectory = fake.Path("in");
    toss.filer = [this](IncomingMessage& m) { File(m); };
    filed.clear();
    fake.console.clear();
    ResetOutput();
    fake.WriteFile("in/0000fff1.we2", c.bytes);
    ProvedTOSS(context);
    EXPECT_TRUE(filed.empty()) << c.what;
    EXPECT_EQ(Inbound(), (std::vector<std::string>{kBundleWorkDirectory, "0000fff1.bad"})) << c.what;
    EXPECT_FALSE(fake.Exists("x.pkt") || fake.Exists("tmp/x.pkt")) << c.what;
    const std::string console = Console();
    EXPECT_NE(console.find("+++ Bundle 0000fff1.we2 "), std::string::npos) << c.what << console;
    EXPECT_NE(console.find(c.reason), std::string::npos) << c.what << console;
    EXPECT_NE(console.find("renamed to 0000fff1.bad"), std::string::npos) << c.what << console;
    (void)fake.Remove(fake.Path("in/0000fff1.bad"));
  }
}

// A run stopped after it moved packets of a bundle, before the bundle went:
// the next run unpacks it again and passes over what it finds moved, also
// under a name of its own sequence when another packet had the name.
TEST_F(BundleTossTest, ABundleUnpackedAgainTossesEachPacketOnce) {
  const std::string bundle = BuildZip({{"a.pkt", Packet("A")}, {"b.pkt", Packet("B")}});
  fake.WriteFile("in/x.fr0", bundle);
  fake.WriteFile("in/b.pkt", Packet("other B"));  // a bare packet of the same name
  fake.refused = "x.fr0";
  ProvedTOSS(context);
  EXPECT_TRUE(filed.empty());
  EXPECT_NE(Console().find("+++ Bundle x.fr0 cannot be deleted (error 5): nothing tossed"), std::string::npos);
  EXPECT_TRUE(RunErrorsNoted());
  // A half-written leftover of a killed run in the work directory.
  fake.WriteFile(std::string("in/") + kBundleWorkDirectory + "/a.pkt", "half");

  fake.refused.clear();
  ProvedTOSS(context);
  std::sort(filed.begin(), filed.end());
  EXPECT_EQ(filed, (std::vector<std::string>{"A", "B", "other B"}));
  EXPECT_EQ(Inbound(), (std::vector<std::string>{kBundleWorkDirectory}));
}

TEST_F(BundleTossTest, AnUnreadableBundleStays) {
  fake.WriteFile("in/x.sa1", BuildZip({{"a.pkt", Packet("A")}}));
  fake.FailWrite(0);  // the member cannot be written to the work directory
  ProvedTOSS(context);
  EXPECT_TRUE(filed.empty());
  EXPECT_NE(Console().find("+++ Bundle x.sa1: a.pkt member cannot be written"), std::string::npos);
  EXPECT_TRUE(fake.Exists("in/x.sa1"));
  ProvedTOSS(context);
  EXPECT_EQ(filed, (std::vector<std::string>{"A"}));
  EXPECT_FALSE(fake.Exists("in/x.sa1"));
}

}  // namespace
}  // namespace vorlix
