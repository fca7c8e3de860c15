#include "config/config.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "config/config_fixture.h"
#include "config/pmail_env.h"
#include "names/address.h"
#include "report/output.h"

namespace vorlix {
namespace {

class ReadConfigurationTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    fake.profile.codePage = 852;
    PmEnv().defaultRightMargin = 70;  // distinct from every built-in default
  }

  void Read(const std::string& ini) {
    fake.WriteFile("vorlix.ini", ini);
    ReadConfiguration();
  }
};

TEST_F(ReadConfigurationTest, ExampleFile) {
  Read(
      "; gateway settings\r\n"
      "Address = 2:201/330\r\n"
      "Mail exchange address = 201/0\r\n"
      "Inbound Directory = C:\\FIDO\\IN\r\n"
      "Log file = C:\\FIDO\\GATE.LOG\r\n"
      "Keep processed packets = No\r\n"
      "AREA = C:\\NB\\FIDO.TST FIDO.TEST\r\n");
  const GatewayConfig& c = Config();
  EXPECT_EQ(c.address, "2:201/330");
  EXPECT_EQ(c.ownAddress, (FidoAddress{2, 201, 330, 0}));
  EXPECT_EQ(c.mailExchangeAddress, "201/0");
  EXPECT_EQ(c.mailExchange, (FidoAddress{2, 201, 0, 0}));
  EXPECT_EQ(Defaults().zone, 2);
  EXPECT_EQ(Defaults().net, 201);
  EXPECT_EQ(Defaults().node, 330);
  EXPECT_EQ(c.inboundDirectory, "C:\\FIDO\\IN");
  EXPECT_EQ(c.outboundDirectory, "");
  EXPECT_EQ(c.logFile, "C:\\FIDO\\GATE.LOG");
  EXPECT_FALSE(c.keepPackets);
  ASSERT_EQ(c.areaLines.size(), 1u);
  EXPECT_EQ(c.areaLines[0], "AREA = C:\\NB\\FIDO.TST FIDO.TEST");
  // Untouched keys keep their defaults.
  EXPECT_EQ(c.defaultCodePage, 852);
  EXPECT_EQ(c.rightMargin, 70);
  EXPECT_EQ(c.dotCharacter, '^');
  EXPECT_EQ(c.gatewayName, "FIDO");
  EXPECT_TRUE(c.useMime);
  EXPECT_TRUE(c.broadcast);
  EXPECT_TRUE(vorlix::Run().noticeboardsMissing);
  EXPECT_FALSE(vorlix::Run().gatewayInUse);
  EXPECT_EQ(fake.console, "");
}

TEST_F(ReadConfigurationTest, MailExchangeBeforeAddressHasNoZone) {
  Read("Mail exchange address = 201/0\nAddress = 2:201/330\n");
  EXPECT_EQ(Config().mailExchange.zone, 0);
  EXPECT_EQ(Config().ownAddress.zone, 2);
}

TEST_F(ReadConfigurationTest, MissingFileStopsTheRun) {
  EXPECT_EQ(ExitCodeOf([] { ReadConfiguration(); }), kExitRunErrors);
  EXPECT_EQ(fake.console, "Not initialized (VORLIX.INI not found)\n");
}

TEST_F(ReadConfigurationTest, IllegalKeyIsReportedAndSkipped) {
  Read(
      "[Section]\r\n"
      "; comment = 1\r\n"
      "* star = 2\r\n"
      "# hash = 3\r\n"
      "no equals sign here\r\n"
      "  Adress = 2:201/330  \r\n"
      "Inbound Directory = IN\r\n"
      "Mail paket password = Secret\r\n");
  // The key and where it stands, never the value: that may be a password.
  EXPECT_EQ(fake.console,
            "+++ Illegal configuration key: Adress (line 6)\n"
            "+++ Illegal configuration key: Mail paket password (line 8)\n");
  EXPECT_EQ(Config().address, "");
  EXPECT_EQ(Config().inboundDirectory, "IN");
}

struct KeyCase {
  const char* line;
  std::string (*field)();
  std::string expected;
};

std::string Flag(bool b) { return b ? "yes" : "no"; }

TEST_F(ReadConfigurationTest, KeyConversions) {
  const std::string dir = fake.root();
  const KeyCase cases[] = {
      {"Inbound Directory =", [] { return Config().inboundDirectory; }, "."},
      {"Outbound Directory=", [] { return Config().outboundDirectory; }, "."},
      {"Inbound Directory = C: \\FIDO \\IN", [] { return Config().inboundDirectory; }, "C:\\FIDO\\IN"},
      {"INBOUNDDIRECTORY=x", [] { return Config().inboundDirectory; }, "x"},
      {"inbound directory=x", [] { return Config().inboundDirectory; }, "x"},
      {"In bound Direc tory = x", [] { return Config().inboundDirectory; }, "x"},
      {"Netmail Directory =", [] { return Config().netmailDirectory; }, ""},
      {"Alias file = ALIAS.TXT", [] { return Config().aliasFile; }, dir + "ALIAS.TXT"},
      {"Alias file = D:ALIAS.TXT", [] { return Config().aliasFile; }, "D:ALIAS.TXT"},
      {"Alias file = \\PM\\ALIAS.TXT", [] { return Config().aliasFile; }, "\\PM\\ALIAS.TXT"},
      {"Alias file = etc/alias.txt", [] { return Config().aliasFile; }, "etc/alias.txt"},
      {"Alias file =", [] { return Config().aliasFile; }, ""},
      {"Areas file = areas.cfg", [] { return Config().areasFile; }, dir + "areas.cfg"},
      {"Origin text =  My System", [] { return Config().originText; }, "  My System"},
      {"Origin text = 0123456789012345678901234567890123456789", [] { return Config().originText; },
       " 01234567890123456789012345678901"},
      {"Mail packet password = secret123", [] { return Config().packetPassword; }, "SECRET12"},
      {"Mail packet password = secret12", [] { return Config().packetPassword; }, "SECRET12"},
      {"SysOp's alias = j novak", [] { return Config().sysOpAlias; }, "JNOVAK"},
      {"Time zone = cet", [] { return Config().timeZone; }, "CET"},
      {"Log file = gate.log", [] { return Config().logFile; }, "GATE.LOG"},
      {"Internet Gateway address = smtp", [] { return Config().internetGateway; }, "SMTP"},
      {"Board for bad messages = bad", [] { return Config().badBoard; }, "BAD"},
      {"Keep processed packets = yes", [] { return Flag(Config().keepPackets); }, "yes"},
      {"Keep processed packets = Y", [] { return Flag(Config().keepPackets); }, "yes"},
      {"Keep processed packets = 0", [] { return Flag(Config().keepPackets); }, "yes"},
      {"Keep processed packets =", [] { return Flag(Config().keepPackets); }, "yes"},
      {"Keep processed packets = n", [] { return Flag(Config().keepPackets); }, "no"},
      {"Use MIME features = No", [] { return Flag(Config().useMime); }, "no"},
      {"Copy origin into Organization header field = no", [] { return Flag(Config().originToOrganization); }, "no"},
      {"Ignore SEEN-BY's = N", [] { return Flag(Config().ignoreSeenBy); }, "no"},
      {"Broadcast notifications = NO", [] { return Flag(Config().broadcast); }, "no"},
      {"Default right margin = 72", [] { return std::to_string(Config().rightMargin); }, "72"},
      {"Default right margin = $48", [] { return std::to_string(Config().rightMargin); }, "72"},
      {"Default right margin = 5", [] { return std::to_string(Config().rightMargin); }, "70"},
      {"Default right margin = abc", [] { return std::to_string(Config().rightMargin); }, "70"},
      {"Default right margin = -80", [] { return std::to_string(Config().rightMargin); }, "70"},
      {"Default right margin = 300", [] { return std::to_string(Config().rightMargin); }, "70"},
      {"Default right margin = 255", [] { return std::to_string(Config().rightMargin); }, "255"},
      {"Default echos CodePage = 866", [] { return std::to_string(Config().defaultCodePage); }, "866"},
      {"Default echos CodePage = $352", [] { return std::to_string(Config().defaultCodePage); }, "850"},
      {"Default echos CodePage = 70000", [] { return std::to_string(Config().defaultCodePage); }, "852"},
      {"Default echos CodePage = -1", [] { return std::to_string(Config().defaultCodePage); }, "852"},
      {"Dot Character = _", [] { return std::string(1, Config().dotCharacter); }, "_"},
      {"Dot Character = ab", [] { return std::string(1, Config().dotCharacter); }, "a"},
      {"Dot Character =", [] { return std::string(1, Config().dotCharacter); }, "^"},
      {"Find full name from NetWare group = #staff",
       [] { return Config().fullNameGroup + "/" + Flag(Config().fullNameGroupSet); }, "STAFF/yes"},
      {"Find full name from NetWare group = ALL",
       [] { return Config().fullNameGroup + "/" + Flag(Config().fullNameGroupSet); }, "ALL/yes"},
      {"Find full name from NetWare group = #",
       [] { return Config().fullNameGroup + "/" + Flag(Config().fullNameGroupSet); }, "/no"},
      {"Gateway name = uucp", [] { return Config().gatewayName + "/" + Flag(vorlix::Run().gatewayInUse); }, "UUCP/yes"},
      {"Gateway name =", [] { return Config().gatewayName + "/" + Flag(vorlix::Run().gatewayInUse); }, "/no"},
      {"NoticeBoards path for echos = c:\\pm nb",
       [] { return Config().echoPath + "/" + Flag(vorlix::Run().noticeboardsMissing); }, "C:\\PMNB/no"},
      {"Address = 2:201/330.5 extra", [] { return Config().address; }, "2:201/330.5extra"},
      {"Address = 1234567890:1234567890/123", [] { return Config().address; }, "1234567890:123456789"},
  };
  for (const KeyCase& c : cases) {
    ResetRunState();
    ResetOutput();
    vorlix::Run().programDirectory = dir;
    fake.console.clear();
    Read(std::string(c.line) + "\r\n");
    EXPECT_EQ(c.field(), c.expected) << c.line;
    EXPECT_EQ(fake.console, "") << c.line;
  }
}

TEST_F(ReadConfigurationTest, RightMarginNeverBelowTen) {
  // pmdflts.ini may give a margin too small to wrap text to ("abc" reads 0).
  static const struct {
    int pmDefault;
    const char* ini;
    int expected;
  } cases[] = {
      {0, "", 78},
      {9, "", 78},
      {5, "Default right margin = 3\n", 78},
      {0, "Default right margin = abc\n", 78},
      {10, "", 10},
      {9, "Default right margin = 10\n", 10},
      {60, "Default right margin = 9\n", 60},
  };
  for (const auto& c : cases) {
    PmEnv().defaultRightMargin = static_cast<uint8_t>(c.pmDefault);
    Read(c.ini);
    EXPECT_EQ(Config().rightMargin, c.expected) << c.pmDefault << " / " << c.ini;
  }
}

TEST_F(ReadConfigurationTest, RepeatedKeysAndAreaLines) {
  Read(
      "AREA = first\n"
      "Log file = one.log\n"
      "Gateway name = GATE\n"
      "area=second\n"
      "Log file = two.log\n"
      "Gateway name =\n"
      "AREA = " +
      std::string(300, 'x') + "\n");
  EXPECT_EQ(Config().logFile, "TWO.LOG");
  EXPECT_FALSE(vorlix::Run().gatewayInUse);
  ASSERT_EQ(Config().areaLines.size(), 3u);
  EXPECT_EQ(Config().areaLines[0], "AREA = first");
  EXPECT_EQ(Config().areaLines[1], "area=second");
  EXPECT_EQ(Config().areaLines[2], "AREA = " + std::string(255 - 7, 'x'));
}

TEST_F(ReadConfigurationTest, ReadingStartsFromTheDefaults) {
  Read("Log file = one.log\nAREA = a\nDot Character = _\n");
  Read("Address = 1:2/3\n");
  EXPECT_EQ(Config().logFile, "");
  EXPECT_TRUE(Config().areaLines.empty());
  EXPECT_EQ(Config().dotCharacter, '^');
}

TEST_F(ReadConfigurationTest, DiagnosticsShowEachLineButNeverThePassword) {
  Diagnostics();
  Read(
      "[Gateway]\r\n"
      "# a comment line = hidden\r\n"
      "; semicolon\r\n"
      "\r\n"
      "; Mail packet password = OldSecret\r\n"
      "   Mail packet password = TopSecret   \r\n"
      "MAILPACKETPASSWORD=other=Secret2\r\n"
      "Adress = 1:2/3\r\n"
      "Address = 1:2/3\r\n"
      "Mail paket password = Secret3\r\n");
  const std::string expected = "# " + fake.root() +
                               "vorlix.ini\n"
                               "#   [[Gateway]]\n"
                               "#   [; semicolon]\n"
                               "#   [; Mail packet password =]\n"
                               "#   [Mail packet password =]\n"
                               "#   [MAILPACKETPASSWORD=]\n"
                               "#   [Adress =]\n"
                               "+++ Illegal configuration key: Adress (line 8)\n"
                               "#   [Address = 1:2/3]\n"
                               "#   [Mail paket password =]\n"
                               "+++ Illegal configuration key: Mail paket password (line 10)\n";
  EXPECT_EQ(fake.console, expected);
  EXPECT_EQ(fake.console.find("ecret"), std::string::npos);
  EXPECT_EQ(fake.console.find("ECRET"), std::string::npos);
  EXPECT_EQ(Config().packetPassword, "OTHER=SE");
}

using ReadConfigurationFailTest = BasicConfigFixture<ReadFailFake>;

TEST_F(ReadConfigurationFailTest, ReadErrorStopsTheRunWithItsCode) {
  // The failure comes with the second read, after lines were taken.
  fake.failingName = "vorlix.ini";
  fake.firstBytes = "Address = 1:2/3\r\n";
  EXPECT_EQ(ExitCodeOf([] { ReadConfiguration(); }), kDosReadFault);
}

// The reader notes each problem with its line, and never a password.
TEST_F(ReadConfigurationTest, ProblemsAreNotedWithTheirLines) {
  Read("Address = 2:999/999.1x\r\n"
       "; comment\r\n"
       "Mail packet password = MUCHTOOLONG\r\n"
       "Default right margin = 5\r\n"
       "Inbound Directory = IN\r\n");
  ASSERT_EQ(Config().problems.size(), 3u);
  EXPECT_EQ(Config().problems[0].line, 1);
  EXPECT_EQ(Config().problems[0].text, "Address: 2:999/999.1x is no FidoNet address");
  EXPECT_EQ(Config().problems[1].line, 3);
  EXPECT_EQ(Config().problems[1].text, "Mail packet password: longer than 8 bytes, cut");
  EXPECT_EQ(Config().problems[2].line, 4);
  EXPECT_EQ(Config().keyLines.at("Inbound Directory"), 5);
  EXPECT_EQ(fake.console, "") << "noted for the check job, not shown by every run";
}

}  // namespace
}  // namespace vorlix
