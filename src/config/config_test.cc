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
    pmEnv.defaultRightMargin = 70;  // distinct from every built-in default
  }

  void Read(const std::string& ini) {
    fake.WriteFile("vorlix.ini", ini);
    ReadConfiguration(run, config, pmEnv);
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
  const GatewayConfig& c = config;
  EXPECT_EQ(c.address, "2:201/330");
  EXPECT_EQ(c.ownAddress, (FidoAddress{2, 201, 330, 0}));
  EXPECT_EQ(c.mailExchangeAddress, "201/0");
  EXPECT_EQ(c.mailExchange, (FidoAddress{2, 201, 0, 0}));
  EXPECT_EQ(config.addressDefaults.zone, 2);
  EXPECT_EQ(config.addressDefaults.net, 201);
  EXPECT_EQ(config.addressDefaults.node, 330);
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
  EXPECT_TRUE(run.noticeboardsMissing);
  EXPECT_FALSE(run.gatewayInUse);
  EXPECT_EQ(fake.console, "");
}

TEST_F(ReadConfigurationTest, MailExchangeBeforeAddressHasNoZone) {
  Read("Mail exchange address = 201/0\nAddress = 2:201/330\n");
  EXPECT_EQ(config.mailExchange.zone, 0);
  EXPECT_EQ(config.ownAddress.zone, 2);
}

TEST_F(ReadConfigurationTest, MissingFileStopsTheRun) {
  EXPECT_EQ(ExitCodeOf([&] { ReadConfiguration(run, config, pmEnv); }), kExitRunErrors);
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
  EXPECT_EQ(config.address, "");
  EXPECT_EQ(config.inboundDirectory, "IN");
}

struct KeyCase {
  const char* line;
  std::string (*field)(const RunState& run, const GatewayConfig& config);
  std::string expected;
};

std::string Flag(bool b) { return b ? "yes" : "no"; }

TEST_F(ReadConfigurationTest, KeyConversions) {
  const std::string dir = fake.root();
  const KeyCase cases[] = {
      {"Inbound Directory =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.inboundDirectory; }, "."},
      {"Outbound Directory=", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.outboundDirectory; }, "."},
      {"Inbound Directory = C: \\FIDO \\IN", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.inboundDirectory; }, "C:\\FIDO\\IN"},
      {"INBOUNDDIRECTORY=x", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.inboundDirectory; }, "x"},
      {"inbound directory=x", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.inboundDirectory; }, "x"},
      {"In bound Direc tory = x", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.inboundDirectory; }, "x"},
      {"Netmail Directory =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.netmailDirectory; }, ""},
      {"Alias file = ALIAS.TXT", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.aliasFile; }, dir + "ALIAS.TXT"},
      {"Alias file = D:ALIAS.TXT", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.aliasFile; }, "D:ALIAS.TXT"},
      {"Alias file = \\PM\\ALIAS.TXT", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.aliasFile; }, "\\PM\\ALIAS.TXT"},
      {"Alias file = etc/alias.txt", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.aliasFile; }, "etc/alias.txt"},
      {"Alias file =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.aliasFile; }, ""},
      {"Areas file = areas.cfg", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.areasFile; }, dir + "areas.cfg"},
      {"Origin text =  My System", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.originText; }, "  My System"},
      {"Origin text = 0123456789012345678901234567890123456789", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.originText; },
       " 01234567890123456789012345678901"},
      {"Mail packet password = secret123", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.packetPassword; }, "SECRET12"},
      {"Mail packet password = secret12", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.packetPassword; }, "SECRET12"},
      {"SysOp's alias = j novak", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.sysOpAlias; }, "JNOVAK"},
      {"Time zone = cet", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.timeZone; }, "CET"},
      {"Log file = gate.log", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.logFile; }, "GATE.LOG"},
      {"Internet Gateway address = smtp", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.internetGateway; }, "SMTP"},
      {"Board for bad messages = bad", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.badBoard; }, "BAD"},
      {"Keep processed packets = yes", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.keepPackets); }, "yes"},
      {"Keep processed packets = Y", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.keepPackets); }, "yes"},
      {"Keep processed packets = 0", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.keepPackets); }, "yes"},
      {"Keep processed packets =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.keepPackets); }, "yes"},
      {"Keep processed packets = n", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.keepPackets); }, "no"},
      {"Duplicate check = yes", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.duplicateCheck); }, "yes"},
      {"Duplicate check =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.duplicateCheck); }, "no"},
      {"Duplicate days = 7", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.duplicateDays); }, "7"},
      {"Duplicate days = 0", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.duplicateDays); }, "30"},
      {"Duplicate days = 99999", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.duplicateDays); }, "3650"},
      {"Duplicate board = dupes", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.duplicateBoard; }, "DUPES"},
      {"Use MIME features = No", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.useMime); }, "no"},
      {"Copy origin into Organization header field = no", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.originToOrganization); }, "no"},
      {"Ignore SEEN-BY's = N", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.ignoreSeenBy); }, "no"},
      {"Broadcast notifications = NO", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return Flag(config.broadcast); }, "no"},
      {"Default right margin = 72", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "72"},
      {"Default right margin = $48", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "72"},
      {"Default right margin = 5", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "70"},
      {"Default right margin = abc", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "70"},
      {"Default right margin = -80", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "70"},
      {"Default right margin = 300", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "70"},
      {"Default right margin = 255", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.rightMargin); }, "255"},
      {"Default echos CodePage = 866", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.defaultCodePage); }, "866"},
      {"Default echos CodePage = $352", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.defaultCodePage); }, "850"},
      {"Default echos CodePage = 70000", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.defaultCodePage); }, "852"},
      {"Default echos CodePage = -1", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::to_string(config.defaultCodePage); }, "852"},
      {"Dot Character = _", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::string(1, config.dotCharacter); }, "_"},
      {"Dot Character = ab", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::string(1, config.dotCharacter); }, "a"},
      {"Dot Character =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return std::string(1, config.dotCharacter); }, "^"},
      {"Find full name from NetWare group = #staff",
       []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.fullNameGroup + "/" + Flag(config.fullNameGroupSet); }, "STAFF/yes"},
      {"Find full name from NetWare group = ALL",
       []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.fullNameGroup + "/" + Flag(config.fullNameGroupSet); }, "ALL/yes"},
      {"Find full name from NetWare group = #",
       []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.fullNameGroup + "/" + Flag(config.fullNameGroupSet); }, "/no"},
      {"Gateway name = uucp", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.gatewayName + "/" + Flag(run.gatewayInUse); }, "UUCP/yes"},
      {"Gateway name =", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.gatewayName + "/" + Flag(run.gatewayInUse); }, "/no"},
      {"NoticeBoards path for echos = c:\\pm nb",
       []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.echoPath + "/" + Flag(run.noticeboardsMissing); }, "C:\\PMNB/no"},
      {"Address = 2:201/330.5 extra", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.address; }, "2:201/330.5extra"},
      {"Address = 1234567890:1234567890/123", []([[maybe_unused]] const RunState& run, const GatewayConfig& config) { return config.address; }, "1234567890:123456789"},
  };
  for (const KeyCase& c : cases) {
    run = RunState{};
    ResetOutput();
    run.programDirectory = dir;
    fake.console.clear();
    Read(std::string(c.line) + "\r\n");
    EXPECT_EQ(c.field(run, config), c.expected) << c.line;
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
    pmEnv.defaultRightMargin = static_cast<uint8_t>(c.pmDefault);
    Read(c.ini);
    EXPECT_EQ(config.rightMargin, c.expected) << c.pmDefault << " / " << c.ini;
  }
}

TEST_F(ReadConfigurationTest, OutboundStyleAndFlavour) {
  static const struct {
    const char* ini;
    OutboundStyle style;
    char flavour;
  } cases[] = {
      {"", OutboundStyle::kPackets, 'f'},
      {"Outbound style = BSO\n", OutboundStyle::kBso, 'f'},
      {"Outbound style = bso\nOutbound flavour = Crash\n", OutboundStyle::kBso, 'c'},
      {"Outbound style = BSO\nOutbound style = Packets\n", OutboundStyle::kPackets, 'f'},
      {"Outbound flavour = hold\n", OutboundStyle::kPackets, 'h'},
      {"Outbound flavour = Direct\n", OutboundStyle::kPackets, 'd'},
      {"Outbound flavour = Immediate\n", OutboundStyle::kPackets, 'i'},
      {"Outbound flavour = Normal\n", OutboundStyle::kPackets, 'f'},
      // A value not known keeps the default.
      {"Outbound style = ZIP\nOutbound flavour = Xyz\n", OutboundStyle::kPackets, 'f'},
  };
  for (const auto& c : cases) {
    Read(c.ini);
    EXPECT_EQ(config.outboundStyle, c.style) << c.ini;
    EXPECT_EQ(config.outboundFlavour, c.flavour) << c.ini;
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
  EXPECT_EQ(config.logFile, "TWO.LOG");
  EXPECT_FALSE(run.gatewayInUse);
  ASSERT_EQ(config.areaLines.size(), 3u);
  EXPECT_EQ(config.areaLines[0], "AREA = first");
  EXPECT_EQ(config.areaLines[1], "area=second");
  EXPECT_EQ(config.areaLines[2], "AREA = " + std::string(255 - 7, 'x'));
}

TEST_F(ReadConfigurationTest, ReadingStartsFromTheDefaults) {
  Read("Log file = one.log\nAREA = a\nDot Character = _\n");
  Read("Address = 1:2/3\n");
  EXPECT_EQ(config.logFile, "");
  EXPECT_TRUE(config.areaLines.empty());
  EXPECT_EQ(config.dotCharacter, '^');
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
  EXPECT_EQ(config.packetPassword, "OTHER=SE");
}

using ReadConfigurationFailTest = BasicConfigFixture<ReadFailFake>;

TEST_F(ReadConfigurationFailTest, ReadErrorStopsTheRunWithItsCode) {
  // The failure comes with the second read, after lines were taken.
  fake.failingName = "vorlix.ini";
  fake.firstBytes = "Address = 1:2/3\r\n";
  EXPECT_EQ(ExitCodeOf([&] { ReadConfiguration(run, config, pmEnv); }), kDosReadFault);
}

// The reader notes each problem with its line, and never a password.
TEST_F(ReadConfigurationTest, ProblemsAreNotedWithTheirLines) {
  Read("Address = 2:999/999.1x\r\n"
       "; comment\r\n"
       "Mail packet password = MUCHTOOLONG\r\n"
       "Default right margin = 5\r\n"
       "Inbound Directory = IN\r\n");
  ASSERT_EQ(config.problems.size(), 3u);
  EXPECT_EQ(config.problems[0].line, 1);
  EXPECT_EQ(config.problems[0].text, "Address: 2:999/999.1x is no FidoNet address");
  EXPECT_EQ(config.problems[1].line, 3);
  EXPECT_EQ(config.problems[1].text, "Mail packet password: longer than 8 bytes, cut");
  EXPECT_EQ(config.problems[2].line, 4);
  EXPECT_EQ(config.keyLines.at("Inbound Directory"), 5);
  EXPECT_EQ(fake.console, "") << "noted for the check job, not shown by every run";
}

}  // namespace
}  // namespace vorlix
