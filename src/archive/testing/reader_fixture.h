// The archive readers a build has, each run through the same tests: the
// reader the gateway uses and, where libarchive is that reader, the built-in
// one beside it. The readers need nothing of the platform but its files:
// they are the test double's files in memory, on every host.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_reader.h"
#include "platform/memory_file_system_fake.h"
#include "platform/platform.h"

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

// The platform of a test: files in memory under one directory; no host and
// no shell (the readers use neither).
class MemoryFiles {
 public:
  MemoryFiles() : files_(host::PathContext{[](const std::string&, std::string*) { return false; }, kRoot}) {
    files_.MakeDirectories(kRoot);
    previous_ = &Os();
    SetPlatform(&platform_);
  }
  ~MemoryFiles() { SetPlatform(previous_); }
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  std::string Path(const std::string& relative) const { return kRoot + relative; }
  void WriteFile(const std::string& relative, const std::string& bytes) { files_.WriteFile(Path(relative), bytes); }
  std::string ReadFile(const std::string& relative) const { return files_.ReadFile(Path(relative)); }
  bool Exists(const std::string& relative) const { return files_.Exists(Path(relative)); }
  DosError Remove(const std::string& relative) { return files_.Remove(Path(relative)); }

 private:
  static constexpr const char* kRoot = "/archive/";
  MemoryFileSystem files_;
  Platform platform_{&files_, nullptr, DosProfile{}, nullptr};
  Platform* previous_ = nullptr;
};

// A bundle file in memory, read by the reader of the parameter.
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
  MemoryFiles fake;
};

}  // namespace vorlix::testing
