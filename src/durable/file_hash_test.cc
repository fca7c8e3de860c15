// The hash that commit records keep of a packet: its value is fixed by the
// records that killed runs left, whether it is made ahead or on the spot.
#include "durable/file_hash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "durable/commit_record.h"
#include "platform/platform.h"
#include "platform/platform_fake.h"

namespace vorlix {
namespace {

// Published 64-bit FNV-1a values.
TEST(Fnv1a, KnownValues) {
  static const struct {
    const char* text;
    uint64_t hash;
  } cases[] = {
      {"", 0xcbf29ce484222325ull},
      {"a", 0xaf63dc4c8601ec8cull},
      {"foobar", 0x85944171f73967e8ull},
  };
  for (const auto& c : cases) EXPECT_EQ(Fnv1a(c.text, std::string(c.text).size()), c.hash) << c.text;
  // Continued over pieces as over the whole.
  EXPECT_EQ(Fnv1a("bar", 3, Fnv1a("foo", 3)), 0x85944171f73967e8ull);
}

// Sizes around the block the file is read in: made ahead (taken after the
// pool had time), taken at once, never started, or of a file that is not
// there, the result is HashFile's.
TEST(FileHashAhead, GivesWhatHashFileGives) {
  testing::FakePlatform fake;
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    fake.WriteFile("p.pkt", bytes);
    const std::string path = fake.Path("p.pkt");
    uint64_t size0 = 0, hash0 = 0;
    ASSERT_EQ(HashFile(path, &size0, &hash0), kDosOk);
    EXPECT_EQ(size0, size);
    EXPECT_EQ(hash0, Fnv1a(bytes.data(), bytes.size()));
    for (int way = 0; way < 3; ++way) {
      FileHashAhead ahead;
      if (way < 2) ahead.Start(path);
      if (way == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pool's thread has it
      uint64_t s = 0, h = 0;
      ASSERT_EQ(ahead.Take(path, &s, &h), kDosOk);
      EXPECT_EQ(s, size0) << size << " " << way;
      EXPECT_EQ(h, hash0) << size << " " << way;
    }
  }
  // The bytes hashed are those of the file as Start opened it: a packet
  // replaced meanwhile (removed, another file given its name) is not the one tossed.
  fake.WriteFile("p.pkt", "tossed");
  FileHashAhead replaced;
  replaced.Start(fake.Path("p.pkt"));
  fake.WriteFile("q.tmp", "another packet");
  ASSERT_EQ(Os().files().Remove(fake.Path("p.pkt")), kDosOk);
  ASSERT_EQ(Os().files().Rename(fake.Path("q.tmp"), fake.Path("p.pkt")), kDosOk);
  uint64_t size = 0, hash = 0;
  ASSERT_EQ(replaced.Take(fake.Path("p.pkt"), &size, &hash), kDosOk);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(hash, Fnv1a("tossed", 6));

  FileHashAhead missing;
  missing.Start(fake.Path("none.pkt"));
  uint64_t s = 0, h = 0;
  EXPECT_EQ(missing.Take(fake.Path("none.pkt"), &s, &h), kDosFileNotFound);
}

}  // namespace
}  // namespace vorlix
