#include "users/address_conversion.h"

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "config/aliases.h"
#include "users/recipient.h"
#include "users/user_directory.h"
#include "config/config.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

class AddressConversionTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    aliases.push_back({"Jan Novak", "JNOVAK"});
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  testing::FakePlatform fake;
  RunState run;
  GatewayConfig config;
  PmEnvironment pmEnv;
  AliasList aliases;
  RecipientState recipient;
  UserDirectory users{run, config, pmEnv, aliases, nls};
};

TEST_F(AddressConversionTest, FromValues) {
  static const struct {
    const char* from;
    const char* name;
  } cases[] = {
      {"JNOVAK@ADMIN (Jan Novak)", "Jan Novak"},
      {"Petr Dvorak <PDVORAK@ADMIN>", "Petr Dvorak"},
      {"\"Petr Dvorak\" <ADMIN/PDVORAK>", "Petr Dvorak"},
      {"pdvorak", "PDVORAK"},
      {"jnovak@admin", "Jan Novak"},
      {"X \"Jan\" <J@A>", "Jan"},
      // The first ")" before the first "(": the whole text is the address.
      {"a)b(c", "A)B(C"},
      // A lone quote: the name follows it, the address precedes it.
      {"pdvorak@admin \"Petr Dvorak", "Petr Dvorak"},
      {"jnovak@admin \"", "Jan Novak"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrevedAdresuFrom(users, c.from), c.name) << c.from;
  }
}

TEST_F(AddressConversionTest, FromPrefersBinderyFullNameOnNetWare) {
  ASSERT_TRUE(fake.SetBindery(
      "server ADMIN\nme 5\nuser 1A000004 PDVORAK \"Petr Dvorak Sr.\" EVERYONE\n"));
  run.netWarePresent = true;
  EXPECT_EQ(PrevedAdresuFrom(users, "Petr <PDVORAK@ADMIN>"), "Petr Dvorak Sr.");
  // The alias list still wins over the bindery.
  EXPECT_EQ(PrevedAdresuFrom(users, "JNOVAK@ADMIN"), "Jan Novak");
}

TEST_F(AddressConversionTest, ToElements) {
  static const struct {
    const char* element;
    const char* name;
    const char* destination;
  } cases[] = {
      {"Jan.Novak@2:480/31", "Jan Novak", "2:480/31"},
      {"FIDO/Jan.Novak@2:480/31.6", "Jan Novak", "2:480/31.6"},
      {"fido/Jan.Novak@2:480/31", "Jan Novak", "2:480/31"},
      {"UUCP/Jan.Novak@2:480/31", "UUCP/Jan Novak", "2:480/31"},
      {"\"Jan Q. Public\"@1:105/6", "Jan Q. Public", "1:105/6"},
      {"John.Q.Public@1:105/6", "John Q.Public", "1:105/6"},
      {"FIDO/\"John Smith\"@2:999/1.5", "John Smith", "2:999/1.5"},
      {"SYSOP", "SYSOP", ""},
      // The 36-character cut comes before the gateway prefix is looked at.
      {"FIDO/Abcdefghijklmnopqrstuvwxyzabcdefghij@1:2/3", "Abcdefghijklmnopqrstuvwxyzabcde", "1:2/3"},
  };
  config.gatewayName = "FIDO";
  for (const auto& c : cases) {
    std::string destination = "stale";
    EXPECT_EQ(PrevedAdresuTo(nls, config, c.element, &destination), c.name) << c.element;
    EXPECT_EQ(destination, c.destination) << c.element;
  }
}

}  // namespace
}  // namespace vorlix
