#include "users/address_conversion.h"

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

class AddressConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetOutput();
    ResetNls();
    ResetConfig();
    ResetAliases();
    Aliases().push_back({"Jan Novak", "JNOVAK"});
  }
  testing::FakePlatform fake;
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
    EXPECT_EQ(PrevedAdresuFrom(c.from), c.name) << c.from;
  }
}

TEST_F(AddressConversionTest, FromPrefersBinderyFullNameOnNetWare) {
  ASSERT_TRUE(fake.SetBindery(
      "server ADMIN\nme 5\nuser 1A000004 PDVORAK \"Petr Dvorak Sr.\" EVERYONE\n"));
  vorlix::Run().netWarePresent = true;
  EXPECT_EQ(PrevedAdresuFrom("Petr <PDVORAK@ADMIN>"), "Petr Dvorak Sr.");
  // The alias list still wins over the bindery.
  EXPECT_EQ(PrevedAdresuFrom("JNOVAK@ADMIN"), "Jan Novak");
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
  Config().gatewayName = "FIDO";
  for (const auto& c : cases) {
    std::string destination = "stale";
    EXPECT_EQ(PrevedAdresuTo(c.element, &destination), c.name) << c.element;
    EXPECT_EQ(destination, c.destination) << c.element;
  }
}

}  // namespace
}  // namespace vorlix
