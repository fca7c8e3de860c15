#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/testing/zip_builder.h"
#include "archive/testing/reader_fixture.h"

namespace vorlix {
namespace {

using testing::BuildZip;
using testing::ZipMember;

class ArchiveReaderTest : public testing::ReaderFixture {};

TEST_P(ArchiveReaderTest, ListsAndExtractsMembersInArchiveOrder) {
  const std::string big(300000, 'x');  // more than one read block
  const std::string path = Put(BuildZip({{"b.pkt", "second"}, {"A.PKT", big}, {"dir/", "", true}}));
  std::vector<ArchiveMember> members;
  ASSERT_TRUE(List(path, &members).ok());
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "b.pkt");
  EXPECT_EQ(members[1].name, "A.PKT");
  EXPECT_TRUE(members[1].regular);
  EXPECT_FALSE(members[2].regular);

  ASSERT_TRUE(Extract(path, 1, fake.Path("out1"), kArchiveMemberBytesMax).ok());
  EXPECT_EQ(fake.ReadFile("out1"), big);
  ASSERT_TRUE(Extract(path, 0, fake.Path("out0"), kArchiveMemberBytesMax).ok());
  EXPECT_EQ(fake.ReadFile("out0"), "second");
  EXPECT_EQ(Extract(path, 7, fake.Path("out7"), 100).status, ArchiveStatus::kNoMember);
  // Never over an existing file.
  EXPECT_EQ(Extract(path, 0, fake.Path("out1"), 100).status, ArchiveStatus::kWriteFailed);
  EXPECT_EQ(fake.ReadFile("out1"), big);
}

TEST_P(ArchiveReaderTest, DamagedArchivesAreFoundWhenListed) {
  std::string noise;
  for (uint32_t x = 1; noise.size() < 5000;) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  const std::string good = BuildZip({{"a.pkt", noise}, {"b.pkt", std::string(5000, 'b')}});
  std::string badCrc = good;
  badCrc[1000] ^= 0x55;  // inside the first member's data, which does not compress
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"not an archive", std::string(200, 'Q')},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"a changed byte", badCrc},
  };
  for (const auto& c : cases) {
    std::vector<ArchiveMember> members;
    ArchiveResult r = List(Put(c.bytes), &members);
    EXPECT_EQ(r.status, ArchiveStatus::kDamaged) << c.what << ": " << r.reason;
    EXPECT_FALSE(r.reason.empty()) << c.what;
  }
  std::vector<ArchiveMember> members;
  EXPECT_EQ(List(fake.Path("missing.zip"), &members).status, ArchiveStatus::kCannotOpen);
}

TEST_P(ArchiveReaderTest, BoundsStopBombsAndCrowds) {
  std::vector<ArchiveMember> members;
  // A member that inflates past the bound from a small archive.
  const std::string bomb = BuildZip({{"a.pkt", "", false, kArchiveMemberBytesMax + 1}});
  ASSERT_LT(bomb.size(), 2u << 20);
  EXPECT_EQ(List(Put(bomb), &members).status, ArchiveStatus::kTooBig);

  // Members within their bound, together past the total.
  const std::string pair = BuildZip({{"a.pkt", "", false, kArchiveTotalBytesMax / 2 + 1},
                                     {"b.pkt", "", false, kArchiveTotalBytesMax / 2 + 1}});
  EXPECT_EQ(List(Put(pair), &members).status, ArchiveStatus::kTooBig);

  std::vector<ZipMember> crowd;
  for (size_t i = 0; i <= kArchiveMembersMax; ++i) crowd.push_back({std::to_string(i) + ".pkt", "x"});
  EXPECT_EQ(List(Put(BuildZip(crowd)), &members).status, ArchiveStatus::kTooMany);
  crowd.pop_back();
  EXPECT_TRUE(List(Put(BuildZip(crowd)), &members).ok());
  EXPECT_EQ(members.size(), kArchiveMembersMax);

  // Extracting stops at its bound and leaves nothing behind.
  const std::string path = Put(BuildZip({{"a.pkt", std::string(2000, 'z')}}));
  EXPECT_EQ(Extract(path, 0, fake.Path("out"), 1000).status, ArchiveStatus::kTooBig);
  EXPECT_FALSE(fake.Exists("out"));
}

INSTANTIATE_TEST_SUITE_P(Readers, ArchiveReaderTest, ::testing::ValuesIn(testing::ArchiveReaders()), testing::ReaderName);

}  // namespace
}  // namespace vorlix
