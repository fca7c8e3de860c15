#include "platform/netware_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "platform/backend.h"

namespace vorlix::host {
namespace {

const char kBindery[] =
    "# the office server\n"
    "server admin\n"
    "version 3\n"
    "connections 250 12\n"
    "me 5\n"
    "group 02000001 STAFF\n"
    "group 02000002 SALES\n"
    "user 1A000003 JNOVAK \"RNDr. Jan Novak\" STAFF,EVERYONE   # in two groups\n"
    "user 1A000004 pdvorak \"\"\r\n"
    "user 1A000005 KVESELA \"Karla Vesela\" SALES\n"
    "login 3 JNOVAK\n"
    "login 7 jnovak\n"
    "login 9 KVESELA\n";

// A request as the client builds it: length word, then the fields.
struct Request {
  std::array<uint8_t, 301> bytes{};
  size_t size = 2;
  Request& Byte(uint8_t v) {
    bytes[size++] = v;
    return *this;
  }
  Request& Word(uint16_t v) { return Byte(static_cast<uint8_t>(v >> 8)).Byte(static_cast<uint8_t>(v)); }
  Request& Long(uint32_t v) { return Word(static_cast<uint16_t>(v >> 16)).Word(static_cast<uint16_t>(v)); }
  Request& Text(const std::string& s) {
    Byte(static_cast<uint8_t>(s.size()));
    for (char c : s) Byte(static_cast<uint8_t>(c));
    return *this;
  }
  uint8_t* data() {
    bytes[0] = static_cast<uint8_t>(size - 2);
    bytes[1] = static_cast<uint8_t>((size - 2) >> 8);
    return bytes.data();
  }
};

struct Reply {
  std::array<uint8_t, 1000> bytes{};
  Reply() {
    bytes[0] = 0xE8;
    bytes[1] = 0x03;
  }
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); }
  uint32_t Long(size_t at) const { return static_cast<uint32_t>(Word(at)) << 16 | Word(at + 2); }
  std::string Text(size_t at, size_t width) const {
    std::string s;
    for (size_t i = at; i < at + width && bytes[i] != 0; ++i) s.push_back(static_cast<char>(bytes[i]));
    return s;
  }
};

class NetWareShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("vorlix-shell-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++made));
    ASSERT_TRUE(std::filesystem::create_directory(dir)) << dir;
    dir_ = dir.generic_string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string WriteBindery(const std::string& text) {
    const std::string path = dir_ + "/bindery.txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Load(const std::string& text) {
    std::string error;
    shell_.reset(LoadNetWareShell(WriteBindery(text), &error));
    ASSERT_NE(shell_, nullptr) << error;
    shell_->files = &files_;  // the broadcasts file is on the disk
  }
  uint8_t Call(uint8_t function, Request& request) {
    return NetWareShellCall(shell_.get(), function, request.data(), reply_.bytes.data());
  }
  std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  FileSystem& files_ = BackendPlatform().files();
  std::unique_ptr<NetWareShell> shell_;
  Reply reply_;
};

TEST_F(NetWareShellTest, WithoutShellEveryCallSucceedsAndLeavesReplyAlone) {
  for (uint8_t function : {0xDC, 0xE3, 0xE1}) {
    Request request;
    request.Byte(0x11);
    Reply before;
    EXPECT_EQ(Call(function, request), 0) << int(function);
    EXPECT_EQ(reply_.bytes, before.bytes) << int(function);
  }
}

TEST_F(NetWareShellTest, ReadsTheBinderyFile) {
  Load(kBindery);
  EXPECT_EQ(shell_->serverName, "ADMIN");
  EXPECT_EQ(shell_->me, 5);
  ASSERT_EQ(shell_->objects.size(), 5u);
  const NetWareShell::BinderyObject& novak = shell_->objects[2];
  EXPECT_EQ(novak.id, 0x1A000003u);
  EXPECT_EQ(novak.identification, "RNDr. Jan Novak");
  EXPECT_EQ(novak.groups, (std::vector<std::string>{"STAFF", "EVERYONE"}));
  EXPECT_EQ(shell_->objects[3].name, "PDVORAK");
  EXPECT_FALSE(shell_->objects[3].hasIdentification);
  EXPECT_EQ(shell_->logins.size(), 3u);
  Request none;
  EXPECT_EQ(Call(0xDC, none), 5);
}

TEST_F(NetWareShellTest, MalformedLinesNameFileAndLine) {
  static const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"server A\nfrobnicate 1\n", "line 2: unknown record \"frobnicate\""},
      {"user 1A JNOVAK \"Jan Novak\n", "line 1: unterminated quoted field"},
      {"user XYZ JNOVAK\n", "line 1: identifier must be"},
      {"user FFFFFFFF JNOVAK\n", "line 1: identifier must be"},
      {"group 2 STAFF\nuser 2 JNOVAK\n", "line 2: identifier 2 given twice"},
      {"user 1 JNOVAK\nuser 2 jnovak\n", "line 2: user JNOVAK given twice"},
      {"version 3\nversion 4\n", "line 2: \"version\" given twice"},
      {"version 300\n", "line 1: version must be"},
      {"connections 250\n", "line 1: \"connections\" takes 2 fields"},
      {"login 0 JNOVAK\n", "line 1: connection number must be from 1 to 255"},
      {"\n\nlogin 3 NOBODY\nuser 1 JNOVAK\n", "line 3: login of unknown object NOBODY"},
      {"user 1 JNOVAK\nlogin 3 JNOVAK\nlogin 3 JNOVAK\n", "line 3: connection 3 logged in twice"},
      {"server ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "line 1: server name must have"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteBindery(c.text);
    std::string error;
    EXPECT_EQ(LoadNetWareShell(path, &error), nullptr) << c.text;
    EXPECT_EQ(error.rfind("+++ Bindery file " + path + ", ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave " << error;
  }
  std::string error;
  EXPECT_EQ(LoadNetWareShell(dir_ + "/missing.txt", &error), nullptr);
  EXPECT_EQ(error.rfind("+++ Bindery file " + dir_ + "/missing.txt cannot be opened", 0), 0u) << error;
}

TEST_F(NetWareShellTest, FileServerInformationAtPublishedOffsets) {
  Load(kBindery);
  Request request;
  request.Byte(0x11);
  ASSERT_EQ(Call(0xE3, request), 0);
  EXPECT_EQ(reply_.Text(2, 48), "ADMIN");
  EXPECT_EQ(reply_.bytes[50], 3);     // major version
  EXPECT_EQ(reply_.Word(52), 250);    // maximum connections
  EXPECT_EQ(reply_.Word(54), 3);      // in use
  EXPECT_EQ(reply_.Word(61), 12);     // peak used
  EXPECT_EQ(shell_->lastFunction, 0xE3);
  EXPECT_EQ(shell_->lastRequest, (std::vector<uint8_t>{1, 0, 0x11}));
}

TEST_F(NetWareShellTest, PeakDefaultsToTheHighestConnectionKnown) {
  Load("me 2\nuser 1 A\nlogin 9 A\n");
  Request request;
  request.Byte(0x11);
  ASSERT_EQ(Call(0xE3, request), 0);
  EXPECT_EQ(reply_.Word(61), 9);
}

TEST_F(NetWareShellTest, ConnectionInformation) {
  Load(kBindery);
  Request used;
  used.Byte(0x16).Byte(7);
  ASSERT_EQ(Call(0xE3, used), 0);
  EXPECT_EQ(reply_.Long(2), 0x1A000003u);
  EXPECT_EQ(reply_.Word(6), 1);
  EXPECT_EQ(reply_.Text(8, 48), "JNOVAK");
  EXPECT_GE(reply_.bytes[57], 1);  // login month
  EXPECT_EQ(reply_.bytes[57], shell_->loginTime[1]);

  Reply fresh;
  reply_ = fresh;
  Request unused;
  unused.Byte(0x16).Byte(4);
  EXPECT_EQ(Call(0xE3, unused), 0);
  EXPECT_EQ(reply_.Long(2), 0u);
  EXPECT_EQ(reply_.Text(8, 48), "");

  Request outside;
  outside.Byte(0x16).Byte(251);
  EXPECT_EQ(Call(0xE3, outside), kNwBadConnection);
}

TEST_F(NetWareShellTest, ScanWalksUsersInFileOrder) {
  Load(kBindery);
  std::vector<std::string> names;
  uint32_t last = 0xFFFFFFFF;
  for (int guard = 0; guard < 10; ++guard) {
    Reply fresh;
    reply_ = fresh;
    Request request;
    request.Byte(0x37).Long(last).Word(kBinderyUser).Text("*");
    if (Call(0xE3, request) != 0) break;
    last = reply_.Long(2);
    EXPECT_EQ(reply_.Word(6), kBinderyUser);
    names.push_back(reply_.Text(8, 48));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"JNOVAK", "PDVORAK", "KVESELA"}));
  EXPECT_EQ(last, 0x1A000005u);
}

TEST_F(NetWareShellTest, ScanByName) {
  Load(kBindery);
  static const struct {
    uint16_t type;
    const char* name;
    uint8_t code;
    uint32_t id;
  } cases[] = {
      {kBinderyUser, "PDVORAK", 0, 0x1A000004}, {kBinderyUser, "pdvorak", 0, 0x1A000004},
      {kBinderyUser, "STAFF", kNwNoSuchObject, 0}, {kBinderyGroup, "STAFF", 0, 0x02000001},
      {0xFFFF, "S?LES", 0, 0x02000002},            {kBinderyUser, "NOBODY", kNwNoSuchObject, 0},
      {kBinderyUser, "K*", 0, 0x1A000005},         {kBinderyUser, "*OV*K", 0, 0x1A000003},
      {kBinderyUser, "*VES?LA*", 0, 0x1A000005},   {kBinderyUser, "J*X", kNwNoSuchObject, 0},
  };
  for (const auto& c : cases) {
    Reply fresh;
    reply_ = fresh;
    Request request;
    request.Byte(0x37).Long(0xFFFFFFFF).Word(c.type).Text(c.name);
    EXPECT_EQ(Call(0xE3, request), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(reply_.Long(2), c.id) << c.name;
    }
  }
  Request request;
  request.Byte(0x37).Long(0x12345678).Word(kBinderyUser).Text("*");
  EXPECT_EQ(Call(0xE3, request), kNwNoSuchObject);
}

TEST_F(NetWareShellTest, ReadPropertyIdentification) {
  Load(kBindery);
  Request found;
  found.Byte(0x3D).Word(kBinderyUser).Text("JNOVAK").Byte(1).Text("IDENTIFICATION");
  ASSERT_EQ(Call(0xE3, found), 0);
  EXPECT_EQ(reply_.Text(2, 128), "RNDr. Jan Novak");
  for (size_t i = 2 + 15; i < 2 + 128; ++i) EXPECT_EQ(reply_.bytes[i], 0) << i;
  EXPECT_EQ(reply_.bytes[130], 0);  // no more segments

  static const struct {
    const char* name;
    int segment;
    const char* property;
    uint8_t code;
  } cases[] = {
      {"PDVORAK", 1, "IDENTIFICATION", kNwNoSuchProperty},
      {"NOBODY", 1, "IDENTIFICATION", kNwNoSuchObject},
      {"JNOVAK", 2, "IDENTIFICATION", kNwNoSuchSegment},
      {"JNOVAK", 1, "SECURITY_EQUALS", kNwNoSuchProperty},
  };
  for (const auto& c : cases) {
    Request request;
    request.Byte(0x3D).Word(kBinderyUser).Text(c.name).Byte(static_cast<uint8_t>(c.segment)).Text(c.property);
    EXPECT_EQ(Call(0xE3, request), c.code) << c.name << " " << c.property;
  }

  Request groups;
  groups.Byte(0x3D).Word(kBinderyUser).Text("JNOVAK").Byte(1).Text("GROUPS_I'M_IN");
  ASSERT_EQ(Call(0xE3, groups), 0);
  EXPECT_EQ(reply_.Long(2), 0x02000001u);  // STAFF; EVERYONE is no object
  EXPECT_EQ(reply_.Long(6), 0u);
}

TEST_F(NetWareShellTest, IsObjectInSet) {
  Load(kBindery);
  static const struct {
    const char* user;
    const char* property;
    const char* group;
    uint8_t code;
  } cases[] = {
      {"JNOVAK", "GROUPS_I'M_IN", "STAFF", 0},
      {"JNOVAK", "GROUPS_I'M_IN", "everyone", 0},
      {"JNOVAK", "GROUPS_I'M_IN", "SALES", kNwNotMember},
      {"PDVORAK", "GROUPS_I'M_IN", "STAFF", kNwNotMember},
      {"NOBODY", "GROUPS_I'M_IN", "STAFF", kNwNoSuchObject},
      {"JNOVAK", "GROUP_MEMBERS", "STAFF", kNwNoSuchProperty},
  };
  for (const auto& c : cases) {
    Request request;
    request.Byte(0x43).Word(kBinderyUser).Text(c.user).Text(c.property).Word(kBinderyGroup).Text(c.group);
    EXPECT_EQ(Call(0xE3, request), c.code) << c.user << " " << c.group;
  }
  Request members;
  members.Byte(0x43).Word(kBinderyGroup).Text("SALES").Text("GROUP_MEMBERS").Word(kBinderyUser).Text("KVESELA");
  EXPECT_EQ(Call(0xE3, members), 0);
}

TEST_F(NetWareShellTest, BroadcastsAreAppendedPerLoggedInConnection) {
  const std::string log = dir_ + "/broadcasts.txt";
  Load(std::string(kBindery) + "broadcasts \"" + log + "\"\n");
  Request request;
  request.Byte(0x00).Byte(3).Byte(3).Byte(4).Byte(7).Text("New mail from Jan: \"hi\"");
  ASSERT_EQ(Call(0xE1, request), 0);
  EXPECT_EQ(reply_.bytes[2], 3);
  EXPECT_EQ(reply_.bytes[3], 0);
  EXPECT_NE(reply_.bytes[4], 0);  // nobody on connection 4
  EXPECT_EQ(reply_.bytes[5], 0);
  EXPECT_EQ(ReadAll(log), "3\tNew mail from Jan: \"hi\"\n7\tNew mail from Jan: \"hi\"\n");

  // A line break inside a message cannot forge a record of its own.
  std::remove(log.c_str());
  Request forged;
  forged.Byte(0x00).Byte(1).Byte(9).Text("New mail from X: \"a\r\n3\tfake\"");
  ASSERT_EQ(Call(0xE1, forged), 0);
  EXPECT_EQ(ReadAll(log), "9\tNew mail from X: \"a  3\tfake\"\n");
}

TEST_F(NetWareShellTest, DamagedRequestsAndSmallRoomAreRefused) {
  Load(kBindery);
  Request truncated;  // the name's length byte claims more than the request holds
  truncated.Byte(0x37).Long(0xFFFFFFFF).Word(1).Byte(40).Byte('A');
  EXPECT_EQ(Call(0xE3, truncated), kNwFailure);

  Request unknown;
  unknown.Byte(0x99);
  EXPECT_EQ(Call(0xE3, unknown), kNwFailure);

  reply_.bytes[0] = 10;  // room for 10 bytes only
  reply_.bytes[1] = 0;
  Request info;
  info.Byte(0x11);
  EXPECT_EQ(Call(0xE3, info), kNwFailure);
  EXPECT_EQ(reply_.bytes[2], 0);
}

}  // namespace
}  // namespace vorlix::host
