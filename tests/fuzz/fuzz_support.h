// Shared pieces of the fuzz targets: an in-memory byte file, one scratch
// installation on the test double for the whole fuzzing process, and the
// reset of every process-wide record between inputs.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "driver/gateway.h"
#include "driver/run.h"
#include "names/address.h"
#include "nls/nls.h"
#include "nls/translate.h"
#include "packet/packet_buffer.h"
#include "packet/packet_writer.h"
#include "platform/platform.h"
#include "platform/platform_fake.h"
#include "platform/posix/posix_backend.h"
#include "report/output.h"
#include "toss/durable_files.h"
#include "toss/incoming.h"
#include "users/recipient.h"

namespace vorlix::fuzz {

// Stops the fuzzer with a report: an invariant of the code under test broke.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// A ByteFile over a string: what the packet buffer reads, or what it writes.
class MemoryFile : public ByteFile {
 public:
  explicit MemoryFile(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  DosError Read(void* data, size_t n, size_t* got) override {
    size_t left = at_ < bytes_.size() ? bytes_.size() - at_ : 0;
    *got = n < left ? n : left;
    if (*got > 0) std::memcpy(data, bytes_.data() + at_, *got);
    at_ += *got;
    return kDosOk;
  }
  DosError Write(const void* data, size_t n) override {
    if (at_ > bytes_.size()) bytes_.resize(at_);
    bytes_.replace(at_, n < bytes_.size() - at_ ? n : bytes_.size() - at_, static_cast<const char*>(data), n);
    at_ += n;
    return kDosOk;
  }
  DosError Seek(uint64_t offset) override {
    at_ = static_cast<size_t>(offset);
    return kDosOk;
  }
  DosError Position(uint64_t* offset) override {
    *offset = at_;
    return kDosOk;
  }
  DosError Size(uint64_t* size) override {
    *size = bytes_.size();
    return kDosOk;
  }
  DosError Sync() override { return kDosOk; }
  DosError Close() override { return kDosOk; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The scratch installation: one test double for the process (creating a
// temporary directory per input would cost more than the input itself).
inline testing::FakePlatform& Scratch() {
  static testing::FakePlatform* fake = new testing::FakePlatform(testing::Storage::kDisk);
  return *fake;
}

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::chmod(path, 0700);
  return ::remove(path);
}

// Removes everything below the scratch root, keeping the root itself.
inline void EmptyScratch() {
  const std::string root = Scratch().root();
  for (const std::string& name : Scratch().List("")) {
    ::nftw((root + name).c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  posix::ResetDirectoryCache();
}

// Copies a built resource file into the scratch root (missing: nothing).
inline void InstallResource(const std::string& name) {
  std::FILE* in = std::fopen((std::string(VORLIX_BINARY_DIR) + "/" + name).c_str(), "rb");
  if (in == nullptr) return;
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  std::fclose(in);
  Scratch().WriteFile(name, bytes);
}

// The process-wide records at their start value and nothing on the console.
inline void ResetAll() {
  testing::FakePlatform& fake = Scratch();
  ResetProcessState();
  fake.console.clear();
  fake.exitCodes.clear();
}

// The same, and `g` (fresh) with its program directory at the scratch root.
inline void ResetAll(Gateway& g) {
  ResetAll();
  SetConsoleForm(ConsoleFormOf(g.nls));
  g.run.programDirectory = Scratch().root();
  g.run.noticeboardRoot = Scratch().Path("NB");
  g.translation.resourceDirectory = Scratch().root();
}

// Calls f; an orderly or input/output error stop of the run ends it.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const testing::ExitCalled&) {
  }
}

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace vorlix::fuzz
