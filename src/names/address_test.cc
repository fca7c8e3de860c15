// FidoNet address texts and the shared number reading.
#include "names/address.h"

#include <string>

#include "gtest/gtest.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

TEST(ReadNumber, Forms) {
  static const struct {
    const char* text;
    long long value;
    bool ok;
  } cases[] = {
      {"480", 480, true},      {"  31", 31, true},      {"+7", 7, true},        {"-12", -12, true},
      {"$1F", 31, true},       {"$ff", 255, true},      {"-$10", -16, true},    {"007", 7, true},
      {"", 0, false},          {"   ", 0, false},       {"+", 0, false},        {"$", 0, false},
      {"12 ", 0, false},       {"1x", 0, false},        {"0x10", 0, false},     {"$G", 0, false},
      {"- 5", 0, false},       {"\t5", 0, false},       {"1.5", 0, false},
      {"9223372036854775807", 9223372036854775807LL, true},
      {"9223372036854775808", 0, false},
      {"$FFFFFFFFFFFFFFFFF", 0, false},
  };
  for (const auto& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(ReadNumber(c.text, &ok), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
  }
  EXPECT_EQ(ReadNumber("42"), 42);
}

class AddressTest : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override { SetConsoleForm(ConsoleFormOf(nls)); }
  void TearDown() override { SetConsoleForm(nullptr); }
  testing::FakePlatform fake;
};

TEST_F(AddressTest, RozlozFidoAdresu) {
  const AddressDefaults defaults{2, 480, 31};
  static const struct {
    const char* text;
    FidoAddress address;
  } cases[] = {
      {"2:480/31.7", {2, 480, 31, 7}},
      {"1:105/6", {1, 105, 6, 0}},
      {"480/20", {2, 480, 20, 0}},
      {"20", {2, 480, 20, 0}},
      {"20.3", {2, 480, 20, 3}},
      {"3:75", {3, 480, 75, 0}},
      {"2:480/31.7x", {2, 480, 31, 0}},
      {"2:480/31x", {0, 0, 0, 0}},
      {"2:480/31@fidonet", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"x:480/31", {0, 480, 31, 0}},
      {".5", {0, 0, 0, 5}},
      {"  2:480/31   Jan Novak", {2, 480, 31, 0}},
      {"2:$1E0/$1F", {2, 480, 31, 0}},
      // Parts beyond 16 bits read as 0; a node beyond them is no address.
      {"70000:480/31", {0, 480, 31, 0}},
      {"2:-1/31", {2, 0, 31, 0}},
      {"2:480/31.65536", {2, 480, 31, 0}},
      {"2:480/65536", {0, 0, 0, 0}},
      {"2:480/-1", {0, 0, 0, 0}},
      {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
  };
  for (const auto& c : cases) EXPECT_EQ(RozlozFidoAdresu(c.text, defaults), c.address) << '"' << c.text << '"';
}

TEST_F(AddressTest, DefaultsAreZeroBeforeTheOwnAddress) {
  const AddressDefaults none;
  EXPECT_EQ(RozlozFidoAdresu("480/31", none), (FidoAddress{0, 480, 31, 0}));
  EXPECT_EQ(RozlozFidoAdresu("31", none).point, 0);
}

TEST_F(AddressTest, SlozFidoAdresu) {
  EXPECT_EQ(SlozFidoAdresu({2, 480, 31, 0}), "2:480/31.0");
  EXPECT_EQ(SlozFidoAdresu({2, 480, 31, 6}), "2:480/31.6");
  EXPECT_EQ(SlozFidoAdresu({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

TEST_F(AddressTest, DekodujHexJmeno) {
  static const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"1a2b3c4d", 0x1A2B3C4D}, {"ff", 255},       {"", 0},
      {"123456789", 0x12345678}, {"FFFFFFFF", 0xFFFFFFFF},
      {"12g4", 0x1204},          {"-1", 0x01},     {" 1 2", 0x0102},
  };
  for (const auto& c : cases) EXPECT_EQ(DekodujHexJmeno(nls, c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vorlix
