// SCAN and NETMAIL into a binkley-style outbound: the packet listed in the
// uplink's flow file once, under its busy flag, even across a stopped run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "scan/scan_commit.h"
#include "scan/scan_fixture.h"

namespace vorlix {
namespace {

// 2:480/1, the mail exchange of the fixture.
const char kFlow[] = "out/01e00001.flo";
const char kBusy[] = "out/01e00001.bsy";

class ScanBsoTest : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    config.outboundStyle = OutboundStyle::kBso;
    durable.recordDirectory = fake.root();
    auto entry = std::make_unique<AreaEntry>();
    entry->tag = "R50";
    entry->directory = fake.Path("NB") + "\\R50";
    entry->codePage = 852;
    AppendArea(areas, std::move(entry));
    fake.MakeDir("NB/R50");
  }

  void NewMessage(const std::string& name) {
    WriteMessage("NB/R50/" + name, "From: sysop\r\nTo: All\r\nSubject: s\r\nDate: 21 Dec 1994 16:03:58\r\n\r\nt\r\n");
  }

  // The flow file's lines for the packets of the outbound, in name order.
  std::string Listed() {
    std::string lines;
    for (const std::string& name : Packets()) lines += "^" + fake.CanonicalPath(fake.Path("out/" + name)) + "\n";
    return lines;
  }

  bool RecordLeft() { return fake.Exists(kScanRecordName); }
};

TEST_F(ScanBsoTest, ScanListsItsPacketInTheUplinksFlowFile) {
  NewMessage("0000000A.CNB");
  ProvedSCAN(scan);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(fake.ReadFile(kFlow), Listed());
  EXPECT_FALSE(fake.Exists(kBusy));
  EXPECT_FALSE(RecordLeft());
  EXPECT_EQ(Attributes("NB/R50/0000000A.CNB") & kAttrArchive, 0);

  // The next packet goes after it: the flow file is appended to.
  NewMessage("0000000B.CNB");
  ProvedSCAN(scan);
  ASSERT_EQ(Packets().size(), 2u);
  EXPECT_EQ(fake.ReadFile(kFlow), Listed());
}

TEST_F(ScanBsoTest, NetmailGoesToTheFlowFileOfTheFlavour) {
  config.outboundFlavour = 'c';
  fake.WriteFile("mail/NETMAIL.MSG", "From: sysop\r\nTo: SYSOP@2:480/31\r\n\r\nhello\r\n");
  run.options.netmail = true;
  run.options.netmailFile = fake.Path("mail") + "\\NETMAIL.MSG";
  ProvedNETMAIL(scan);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(fake.ReadFile("out/01e00001.clo"), Listed());
  EXPECT_FALSE(fake.Exists(kFlow));
  EXPECT_FALSE(fake.Exists(kNetmailRecordName));
}

TEST_F(ScanBsoTest, ANetmailWaitingForABusyUplinkIsNotOverwrittenByTheNext) {
  fake.WriteFile("mail/NETMAIL.MSG", "From: sysop\r\nTo: SYSOP@2:480/31\r\n\r\nhello\r\n");
  run.options.netmail = true;
  run.options.netmailFile = fake.Path("mail") + "\\NETMAIL.MSG";
  fake.WriteFile(kBusy, "");
  ProvedNETMAIL(scan);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_TRUE(fake.Exists(kNetmailRecordName));
  ProvedNETMAIL(scan);  // still busy: this one is not sent, the first one keeps its record
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_TRUE(fake.Exists(kNetmailRecordName));
  ASSERT_EQ(fake.Remove(fake.Path(kBusy)), kDosOk);
  ProvedNETMAIL(scan);  // the first is listed, then the new one
  EXPECT_EQ(Packets().size(), 2u);
  EXPECT_EQ(fake.ReadFile(kFlow), Listed());
  EXPECT_FALSE(fake.Exists(kNetmailRecordName));
}

TEST_F(ScanBsoTest, ABusyUplinkLeavesThePacketForTheNextRunWhichListsItOnce) {
  fake.WriteFile(kBusy, "");
  NewMessage("0000000A.CNB");
  ProvedSCAN(scan);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_FALSE(fake.Exists(kFlow));
  EXPECT_TRUE(RecordLeft());
  EXPECT_EQ(Attributes("NB/R50/0000000A.CNB") & kAttrArchive, 0);  // the packet is on its way
  EXPECT_NE(fake.console.find("+++ "), std::string::npos);

  // Still busy at the start of the next run: the scan waits with it.
  EXPECT_FALSE(RollForwardScan(scan));
  const std::string record = fake.ReadFile(kScanRecordName);
  ASSERT_EQ(fake.Remove(fake.Path(kBusy)), kDosOk);
  EXPECT_TRUE(RollForwardScan(scan));
  EXPECT_FALSE(RecordLeft());
  EXPECT_EQ(fake.ReadFile(kFlow), Listed());
  // A record that came back (its removal is not synced) lists nothing twice.
  fake.WriteFile(kScanRecordName, record);
  EXPECT_TRUE(RollForwardScan(scan));
  EXPECT_FALSE(RecordLeft());
  EXPECT_EQ(fake.ReadFile(kFlow), Listed());
}

}  // namespace
}  // namespace vorlix
