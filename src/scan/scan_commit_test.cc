// The list of the files a packet sends: packed in blocks, given back whole
// and in order, however many there are and however long their names.
#include "scan/scan_commit.h"

#include <cstdint>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace vorlix {
namespace {

TEST(SentFilesTest, FilesComeBackInOrderAcrossBlocks) {
  SentFiles sent;
  const std::string longName(300, 'n');
  const size_t count = 20000;  // some blocks of 64 KB
  for (size_t i = 0; i < count; ++i) {
    const std::string name = i % 1000 == 7 ? longName : std::to_string(i) + ".CNB";
    sent.Add({static_cast<uint32_t>(i % 3000), name, static_cast<uint32_t>(0700 + i % 77),
              static_cast<uint8_t>(i % 2 == 0 ? kAttrArchive : kAttrArchive | kAttrReadOnly)});
  }
  ASSERT_EQ(sent.size(), count);
  SentFiles::Reader reader(sent);
  SentFiles::File file;
  for (size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(reader.Next(&file)) << i;
    EXPECT_EQ(file.directory, i % 3000);
    EXPECT_EQ(file.name, i % 1000 == 7 ? longName : std::to_string(i) + ".CNB");
    EXPECT_EQ(file.listedBits, 0700 + i % 77);
    EXPECT_EQ(file.attributes, i % 2 == 0 ? kAttrArchive : kAttrArchive | kAttrReadOnly);
  }
  EXPECT_FALSE(reader.Next(&file));
  EXPECT_TRUE(SentFiles().empty());
  EXPECT_FALSE(SentFiles::Reader(SentFiles()).Next(&file));
}

// A message file's name is kept as its number: every spelling comes back
// exactly, those that pack and those that only look as if they might.
TEST(SentFilesTest, NamesComeBackAsSpelt) {
  const std::string names[] = {"0001611B.cnb", "FFFFFFFF.CNB", "00000000.cnb", "0001611b.cnb", "0001611B.Cnb",
                               "0001611B.cnm", "0001611B.cnbx", "001611B.cnb", "G001611B.cnb", "", "x"};
  SentFiles sent;
  for (size_t i = 0; i < std::size(names); ++i) {
    sent.Add({i % 2 == 0 ? UINT32_MAX : static_cast<uint32_t>(i), names[i], i % 2 == 0 ? UINT32_MAX : 0744,
              static_cast<uint8_t>(0xFF - i)});
  }
  SentFiles::Reader reader(sent);
  SentFiles::File file;
  for (size_t i = 0; i < std::size(names); ++i) {
    ASSERT_TRUE(reader.Next(&file)) << names[i];
    EXPECT_EQ(file.name, names[i]);
    EXPECT_EQ(file.directory, i % 2 == 0 ? UINT32_MAX : i) << names[i];
    EXPECT_EQ(file.listedBits, i % 2 == 0 ? UINT32_MAX : 0744u) << names[i];
    EXPECT_EQ(file.attributes, 0xFF - i) << names[i];
  }
  EXPECT_FALSE(reader.Next(&file));
}

}  // namespace
}  // namespace vorlix
