// The sync round of a tossed packet, as the platform double records it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "nls/nls.h"
#include "packet/packet_test_builder.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/packet_commit.h"
#include "toss/toss.h"
#include "toss/toss_fixture.h"

namespace vorlix {
namespace {

using testing::PacketBuilder;

class SyncRoundTest : public ::testing::Test, public testing::TossRecords {
 protected:
  void SetUp() override {
    StartRunOn(fake);
    run.fileServerName = "ADMIN";
    config.addressDefaults = AddressDefaults{2, 5020, 99};
    config.inboundDirectory = fake.Path("in");
    config.keepPackets = false;
    config.mailExchangeAddress = "2:5020/99";
    config.badBoard = "TEST";
    fake.MakeDir("in");
    fake.MakeDir("prog");
    durable.recordDirectory = fake.Path("prog/");
    for (const auto& [tag, dir] : {std::pair{"TEST", "nb/test"}, std::pair{"LATIN", "nb/latin"}}) {
      auto e = std::make_unique<AreaEntry>();
      e->tag = tag;
      e->topic = std::string("FIDO.") + tag;
      e->directory = fake.Path(dir);
      e->codePage = 437;
      AppendArea(areas, std::move(e));
      fake.MakeDir(dir);
    }
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  // The double's log, message files by their board and the record by its role.
  std::vector<std::string> TossAndLog() {
    fake.WriteFile("in/test.pkt", PacketBuilder()
                                      .Message("All", "A", "s", "AREA:TEST\ra\r")
                                      .Message("All", "B", "t", "AREA:LATIN\rb\r")
                                      .Message("All", "C", "u", "AREA:TEST\rc\r")
                                      .Message("All", "D", "v", "AREA:LATIN\rd\r")
                                      .End()
                                      .bytes);
    fake.syncLog.clear();
    ProvedTOSS(context);
    FlushOutput();
    EXPECT_FALSE(fake.Exists("in/test.pkt")) << fake.console;
    EXPECT_FALSE(fake.Exists("prog/" + std::string(kTossRecordName)));
    EXPECT_EQ(fake.List("nb/test").size() + fake.List("nb/latin").size(), 4u);
    std::vector<std::string> log;
    for (std::string entry : fake.syncLog) {
      for (const auto& [dir, board] : {std::pair{"nb/test", "TEST"}, std::pair{"nb/latin", "LATIN"}}) {
        const size_t at = entry.find(fake.Path(dir) + "/");
        if (at != std::string::npos) entry = entry.substr(0, at) + board;
      }
      if (entry == "name " + fake.Path("prog/") + kTossRecordName) entry = "name record";
      log.push_back(entry);
    }
    return log;
  }

  testing::FakePlatform fake;
};

// Every message file durable before any name, the record in between, every
// name durable before the packet goes: each file system whose whole sync the
// host trusts is synced once per step however many files it got.
TEST_F(SyncRoundTest, EachFileSystemOnceFilesBeforeNames) {
  fake.wholeSyncSystems = {"nb/test", "nb/latin"};
  EXPECT_EQ(TossAndLog(), (std::vector<std::string>{"system nb/test", "system nb/latin", "name record",
                                                    "directory " + fake.Path("prog"), "name TEST", "name LATIN",
                                                    "name TEST", "name LATIN", "system nb/test", "system nb/latin",
                                                    "directory " + fake.Path("in")}));
}

// On a file system of unknown type each file and each directory is synced on
// its own, in the same order.
TEST_F(SyncRoundTest, UnknownFileSystemSyncsEachFile) {
  fake.wholeSyncSystems = {"in"};  // the packet's only: the boards are elsewhere
  EXPECT_EQ(TossAndLog(),
            (std::vector<std::string>{"file TEST", "file LATIN", "file TEST", "file LATIN", "name record",
                                      "directory " + fake.Path("prog"), "name TEST", "name LATIN", "name TEST",
                                      "name LATIN", "directory " + fake.Path("nb/test"),
                                      "directory " + fake.Path("nb/latin"), "directory " + fake.Path("in")}));
}

}  // namespace
}  // namespace vorlix
