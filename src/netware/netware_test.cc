#include "netware/netware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/limits.h"
#include "base/run_state.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

using namespace std::string_literals;

const char kBindery[] =
    "server ADMIN\n"
    "version 3\n"
    "connections 250 12\n"
    "me 5\n"
    "group 02000001 STAFF\n"
    "group 02000002 SALES\n"
    "user 1A000003 JNOVAK \"RNDr. Jan Novak\" STAFF,EVERYONE\n"
    "user 1A000004 PDVORAK \"\"\n"
    "user 1A000005 KVESELA \"Karla Vesela\" SALES\n"
    "login 3 JNOVAK\n"
    "login 7 JNOVAK\n"
    "login 9 KVESELA\n";

// The fake, remembering what reached the shell.
class RecordingPlatform : public testing::FakePlatform {
 public:
  uint8_t Call(uint8_t function, const ShellRequest& request, ShellReply& reply) override {
    ++calls;
    lastFunction = function;
    lastRequest.assign(request.begin(), request.end());
    return FakePlatform::Call(function, request, reply);
  }
  // The request up to the end its length word announces.
  std::vector<uint8_t> Sent() const {
    const size_t n = 2 + (lastRequest[0] | static_cast<size_t>(lastRequest[1]) << 8);
    return std::vector<uint8_t>(lastRequest.begin(),
                                lastRequest.begin() + static_cast<std::ptrdiff_t>(std::min(n, lastRequest.size())));
  }

  int calls = 0;
  uint8_t lastFunction = 0;
  std::vector<uint8_t> lastRequest;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> head, const std::string& tail = {}) {
  std::vector<uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

class NetWareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOutput();
  }
  void Attach(const std::string& bindery = kBindery) { ASSERT_TRUE(fake.SetBindery(bindery)); }

  RecordingPlatform fake;
};

TEST_F(NetWareTest, RequestAndReplyLayout) {
  NetWareBuffers nw;
  BeginRequest(nw, 0x37);
  AppendLong(nw, 0x01020304);
  AppendWord(nw, 0xA0B0);
  AppendText(nw, "AB");
  AppendByte(nw, 9);
  nw.reply.fill(0x55);
  EXPECT_EQ(CallShell(nw, 0xE3), 0);
  EXPECT_EQ(fake.lastFunction, 0xE3);
  EXPECT_EQ(fake.Sent(), Bytes({11, 0, 0x37, 1, 2, 3, 4, 0xA0, 0xB0, 2, 'A', 'B', 9}));
  EXPECT_TRUE(std::all_of(fake.lastRequest.begin() + 13, fake.lastRequest.end(), [](uint8_t b) { return b == 0; }));
  const auto& reply = nw.reply;
  EXPECT_EQ(reply[0], 0xE8);
  EXPECT_EQ(reply[1], 0x03);
  EXPECT_TRUE(std::all_of(reply.begin() + 2, reply.end(), [](uint8_t b) { return b == 0; }));

  // A text field ends at the first byte below 32 and the offset moves by its width.
  std::copy_n("AB\x01" "CD", 5, nw.reply.begin() + 2);
  nw.reply[7] = 0x12;
  EXPECT_EQ(ReadText(nw, 5), "AB");
  EXPECT_EQ(ReadByte(nw), 0x12);
  nw.replyOffset = kNetWareReplySize - 1;
  EXPECT_EQ(ReadLong(nw), 0u);
  EXPECT_EQ(ReadText(nw, 10), "");
}

TEST_F(NetWareTest, RequestThatWouldNotFitIsRefused) {
  Attach();
  const std::string name255(255, 'N');
  // 10 bytes of frame and numbers plus 291 of texts fill the buffer exactly.
  EXPECT_EQ(ObjectInSet(name255, 1, std::string(36, 'P'), "", 2), 0xFC);
  EXPECT_EQ(fake.calls, 1);
  EXPECT_EQ(fake.Sent().size(), kNetWareRequestSize);

  uint32_t last = 0xFFFFFFFF;
  EXPECT_NE(ScanObject(1, std::string(256, 'N'), last), 0);  // no length byte can say 256
  EXPECT_NE(ObjectInSet(name255, 1, std::string(37, 'P'), "", 2), 0);
  EXPECT_EQ(UserFullName(std::string(290, 'N')), "");
  EXPECT_EQ(SendMessageTo(3, std::string(300, 'M')), 255);
  EXPECT_EQ(fake.calls, 1);
  EXPECT_EQ(last, 0xFFFFFFFFu);
}

TEST_F(NetWareTest, WithoutShellCallsSucceedWithEmptyAnswers) {
  EXPECT_EQ(ConnectionNumber(), 0);
  EXPECT_EQ(GetServerName(), "");
  EXPECT_EQ(UserFullName("JNOVAK"), "");
  uint32_t last = 0xFFFFFFFF;
  EXPECT_EQ(ScanObject(1, "JNOVAK", last), 0);
  EXPECT_EQ(last, 0u);  // a local user passes with identifier 0
  EXPECT_TRUE(UserInGroup("JNOVAK", "STAFF"));
  EXPECT_EQ(ConnectionSlots(), 0);
  NotifyUser("JNOVAK", "hello");
  EXPECT_EQ(fake.console, "");
}

TEST_F(NetWareTest, ServerNameAndConnectionNumber) {
  Attach();
  EXPECT_EQ(ConnectionNumber(), 5);
  EXPECT_EQ(fake.lastFunction, 0xDC);
  EXPECT_EQ(GetServerName(), "ADMIN");
  EXPECT_EQ(fake.lastFunction, 0xE3);
  EXPECT_EQ(fake.Sent(), Bytes({1, 0, 0x11}));
}

TEST_F(NetWareTest, ConnectionInformation) {
  Attach();
  const ConnectionInfoResult used = ConnectionInfo(7);
  EXPECT_EQ(fake.Sent(), Bytes({2, 0, 0x16, 7}));
  EXPECT_EQ(used.objectId, 0x1A000003u);
  EXPECT_EQ(used.objectType, 1);
  EXPECT_EQ(used.objectName, "JNOVAK");
  EXPECT_GE(used.loginTime[1], 1);  // month
  EXPECT_LE(used.loginTime[1], 12);
  const ConnectionInfoResult unused = ConnectionInfo(4);
  EXPECT_EQ(unused.objectId, 0u);
  EXPECT_EQ(unused.objectName, "");
}

TEST_F(NetWareTest, ScanWalksAllUsersThenLooksUpOne) {
  Attach();
  std::vector<std::string> names;
  std::vector<uint32_t> ids;
  uint32_t last = 0xFFFFFFFF;
  std::string name;
  uint16_t type = 0;
  while (names.size() < 10 && ScanObject(1, "*", last, &type, &name) == 0) {
    EXPECT_EQ(type, 1);
    names.push_back(name);
    ids.push_back(last);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"JNOVAK", "PDVORAK", "KVESELA"}));
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x1A000003, 0x1A000004, 0x1A000005}));
  EXPECT_EQ(fake.Sent(), Bytes({9, 0, 0x37, 0x1A, 0, 0, 5, 0, 1, 1}, "*"));
  EXPECT_EQ(last, 0x1A000005u);  // a failed scan leaves the identifier alone

  last = 0xFFFFFFFF;
  EXPECT_EQ(ScanObject(1, "PDVORAK", last), 0);
  EXPECT_EQ(last, 0x1A000004u);
  last = 0xFFFFFFFF;
  EXPECT_EQ(ScanObject(1, "NOBODY", last), 0xFC);
}

TEST_F(NetWareTest, GroupMembership) {
  Attach();
  static const struct {
    const char* user;
    const char* group;
    bool member;
  } cases[] = {
      {"JNOVAK", "STAFF", true},  {"JNOVAK", "EVERYONE", true}, {"JNOVAK", "SALES", false},
      {"PDVORAK", "STAFF", false}, {"NOBODY", "STAFF", false},  {"KVESELA", "SALES", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserInGroup(c.user, c.group), c.member) << c.user << " in " << c.group;
  }
  UserInGroup("JNOVAK", "STAFF");
  EXPECT_EQ(fake.Sent(), Bytes({32, 0, 0x43, 0, 1, 6, 'J', 'N', 'O', 'V', 'A', 'K', 13},
                               "GROUPS_I'M_IN\x00\x02\x05STAFF"s));
}

TEST_F(NetWareTest, FullNameFromIdentification) {
  const std::string fullSegment(128, 'x');
  Attach(std::string(kBindery) +
         "user 1A000006 HNULL \"Hana Nulova\0garbage\"\n"s +
         "user 1A000007 FULL \"" + fullSegment + "\"\n"
         "user 1A000008 CTRL \"A\x01" "B\"\n");
  static const struct {
    const char* user;
    std::string expected;
  } cases[] = {
      {"JNOVAK", "RNDr. Jan Novak"},
      {"JNOVAK   ", "RNDr. Jan Novak"},
      {"HNULL", "Hana Nulova"},
      {"FULL", std::string(127, 'x')},
      {"CTRL", "A\x01" "B"},
      {"PDVORAK", ""},
      {"NOBODY", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UserFullName(c.user), c.expected) << c.user;
  UserFullName("JNOVAK  ");
  EXPECT_EQ(fake.Sent(), Bytes({26, 0, 0x3D, 0, 1, 6}, std::string("JNOVAK\x01\x0EIDENTIFICATION")));
}

TEST_F(NetWareTest, SendMessageReturnsTheConnectionsResult) {
  Attach(std::string(kBindery) + "broadcasts " + fake.Path("broadcasts.txt") + "\n");
  EXPECT_EQ(SendMessageTo(3, "hello  "), 0);
  EXPECT_EQ(fake.lastFunction, 0xE1);
  EXPECT_EQ(fake.Sent(), Bytes({9, 0, 0, 1, 3, 5}, "hello"));
  EXPECT_NE(SendMessageTo(4, "hello"), 0);
  EXPECT_EQ(fake.ReadFile("broadcasts.txt"), "3\thello\n");
}

TEST_F(NetWareTest, NotifyUserListsConnectionsAndSendsOnEveryLogin) {
  Attach(std::string(kBindery) + "broadcasts " + fake.Path("broadcasts.txt") + "\n");
  NotifyUser("  jnovak ", "New mail from Petr: \"Lunch\"  ");
  std::string listing;
  for (int j = 1; j <= 12; ++j) {
    listing += std::to_string(j) + "  " + (j == 3 || j == 7 ? "JNOVAK" : j == 9 ? "KVESELA" : "") + "\n";
  }
  EXPECT_EQ(fake.console, listing);
  EXPECT_EQ(fake.ReadFile("broadcasts.txt"),
            "3\tNew mail from Petr: \"Lunch\"\n7\tNew mail from Petr: \"Lunch\"\n");
}

TEST_F(NetWareTest, NotifyUserNeverMatchesBeyondTheConnectionNameWidth) {
  const std::string longName(30, 'L');
  Attach("connections 250 3\nuser 1 " + longName + "\nlogin 2 " + longName + "\nbroadcasts " +
         fake.Path("broadcasts.txt") + "\n");
  NotifyUser(longName, "hello");
  NotifyUser("", "hello");  // an empty name is nobody, not every free connection
  EXPECT_EQ(fake.console.find("2  " + longName.substr(0, 25) + "\n"), 4u);
  EXPECT_FALSE(fake.Exists("broadcasts.txt"));
}

TEST_F(NetWareTest, VersionFourCountsMaximumConnectionsOthersThePeak) {
  static const struct {
    int version;
    int expected;
  } cases[] = {{2, 6}, {3, 6}, {4, 4}, {5, 6}};
  for (const auto& c : cases) {
    Attach("version " + std::to_string(c.version) + "\nconnections 4 6\n");
    fake.console.clear();
    EXPECT_EQ(ConnectionSlots(), c.expected) << c.version;
    NotifyUser("NOBODY", "hello");
    EXPECT_EQ(std::count(fake.console.begin(), fake.console.end(), '\n'), c.expected) << c.version;
  }
}

TEST_F(NetWareTest, CanonicalPath) {
  fake.MakeDir("mail");
  const std::string dir = fake.Path("mail");
  const std::string expected = dir;  // in memory: no links to resolve
  ASSERT_LE(expected.size(), kCanonicalPathMax);
  EXPECT_EQ(CanonicalPath(dir), expected);
  EXPECT_EQ(fake.lastFunction, 0x60);
  EXPECT_TRUE(std::equal(dir.begin(), dir.end(), fake.lastRequest.begin()));
  EXPECT_EQ(fake.lastRequest[dir.size()], 0);

  const std::string longPath = dir + "/" + std::string(100, 'd');
  CanonicalPath(longPath);
  EXPECT_TRUE(std::equal(longPath.begin(), longPath.begin() + kPathMax, fake.lastRequest.begin()));
  EXPECT_EQ(fake.lastRequest[kPathMax], 0);

  EXPECT_EQ(CanonicalPath("Q:\\NOWHERE"), "");  // a drive that does not exist
}

}  // namespace
}  // namespace vorlix
