// The archive readers a build has, each run through the same tests: the
// reader the gateway uses and, where libarchive is that reader, the built-in
// one beside it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_reader.h"
#include "platform/platform_fake.h"

namespace vorlix::testing {

struct ArchiveReader {
  const char* name;
  ArchiveResult (*list)(const std::string& path, std::vector<ArchiveMember>* members);
  ArchiveResult (*extract)(const std::string& path, size_t index, const std::string& target, uint64_t most);
};

inline std::vector<ArchiveReader> ArchiveReaders() {
#if VORLIX_HAVE_LIBARCHIVE
  std::vector<ArchiveReader> readers = {{"Libarchive", ListArchive, ExtractMember}};
#if VORLIX_HAVE_BUILTIN_ZIP
  readers.push_back({"BuiltIn", ZipListArchive, ZipExtractMember});
#endif
  return readers;
#elif VORLIX_HAVE_BUILTIN_ZIP
  return {{"BuiltIn", ListArchive, ExtractMember}};
#else
  return {{"None", ListArchive, ExtractMember}};
#endif
}

inline void PrintTo(const ArchiveReader& reader, std::ostream* os) { *os << reader.name; }

inline std::string ReaderName(const ::testing::TestParamInfo<ArchiveReader>& info) { return info.param.name; }

// A bundle file on the test double, read by the reader of the parameter.
class ReaderFixture : public ::testing::TestWithParam<ArchiveReader> {
 protected:
  void SetUp() override {
    if (!ArchivesSupported()) GTEST_SKIP() << "built without an archive reader (libarchive or zlib)";
  }
  std::string Put(const std::string& bytes) {
    fake.WriteFile("b.su0", bytes);
    return fake.Path("b.su0");
  }
  ArchiveResult List(const std::string& path, std::vector<ArchiveMember>* members) {
    return GetParam().list(path, members);
  }
  ArchiveResult Extract(const std::string& path, size_t index, const std::string& target, uint64_t most) {
    return GetParam().extract(path, index, target, most);
  }
  FakePlatform fake;
};

}  // namespace vorlix::testing
