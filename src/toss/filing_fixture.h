// The whole toss run on the test double, with a few boards and a user, for
// the tests of what it files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "nls/nls.h"
#include "packet/packet_test_builder.h"
#include "platform/platform_fake.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/filing.h"
#include "toss/toss.h"
#include "toss/toss_fixture.h"

namespace vorlix::testing {

inline const char* const kHeaderNames[kHeaderNameCount] = {
    "SUBJECT", "FROM", "X-MAILER", "DATE", "TO", "MIME-VERSION", "CONTENT-TYPE", "CONTENT-TRANSFER-ENCODING",
    "NEWSGROUPS", "RECEIVED"};

class FilingTest : public ::testing::Test, public TossRecords {
 protected:
  void SetUp() override {
    // A table of cases calls SetUp again: each case starts afresh.
    Renew();
    StartRunOn(fake);
    for (int i = 0; i < kHeaderNameCount; ++i) run.headerNames[i] = kHeaderNames[i];
    run.fileServerName = "ADMIN";
    config.addressDefaults = AddressDefaults{2, 5020, 99};
    GatewayConfig& c = config;
    c.inboundDirectory = fake.Path("in");
    c.keepPackets = false;
    c.mailExchangeAddress = "2:5020/99";
    c.timeZone = "+0100";
    c.badBoard = "BAD";
    c.useMime = true;
    fake.MakeDir("in");
    Area("TEST", "nb/test", 437, true, false);
    Area("LATIN", "nb/latin", 852, false, false);
    Area("UU", "nb/uu", 437, false, true);
    Area("BAD", "nb/bad", 437, true, false);
    aliases.push_back(AliasEntry{"Jan Novak", "JNOVAK"});
    pmEnv.staticNewMailPath = fake.Path("mail") + "/~8";
    fake.MakeDir("mail/jnovak");
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  void Area(const std::string& tag, const std::string& dir, uint16_t codePage, bool mime, bool uu) {
    auto e = std::make_unique<AreaEntry>();
    e->tag = tag;
    e->topic = "FIDO." + tag;
    e->directory = fake.Path(dir);
    e->codePage = codePage;
    e->mime = mime;
    e->uuencode = uu;
    AppendArea(areas, std::move(e));
    fake.MakeDir(dir);
  }

  std::string TossPacket(const PacketBuilder& p, const std::string& name = "in/test.pkt") {
    fake.WriteFile(name, p.bytes);
    ProvedTOSS(context);
    FlushOutput();
    return fake.console;
  }

  // Lines of a message file, without their CR LF.
  std::vector<std::string> FileLines(const std::string& relative) {
    std::string bytes = fake.ReadFile(relative);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << relative;
    return lines;
  }

  static std::vector<std::string> Header(const std::vector<std::string>& lines) {
    std::vector<std::string> h;
    for (const std::string& l : lines) {
      if (l.empty()) break;
      h.push_back(l);
    }
    return h;
  }
  static std::vector<std::string> Body(const std::vector<std::string>& lines) {
    size_t i = 0;
    while (i < lines.size() && !lines[i].empty()) ++i;
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(i + 1, lines.size())), lines.end());
  }

  FakePlatform fake;
};

}  // namespace vorlix::testing
