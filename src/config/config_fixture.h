// Shared fixture of the configuration tests: a fake installation whose
// program directory is the fake's root, with every record this subsystem
// touches built fresh.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/run_state.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "names/address.h"
#include "netware/netware.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {

template <typename Fake>
class BasicConfigFixture : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    run.programDirectory = fake.root();
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  void Diagnostics() { SetDiagnostics(true); }

  // The exit code when `f` ends the run, -1 when it returns.
  template <typename F>
  int ExitCodeOf(F&& f) {
    try {
      std::forward<F>(f)();
    } catch (const testing::ExitCalled& e) {
      return e.code;
    }
    return -1;
  }

  Fake fake;
  RunState run;
  GatewayConfig config;
  PmEnvironment pmEnv;
  AliasList aliases;
};

using ConfigFixture = BasicConfigFixture<testing::FakePlatform>;

// A disk whose file `failingName` reads as `firstBytes`, then fails.
class ReadFailFake : public testing::FakePlatform {
 public:
  std::string failingName;
  std::string firstBytes;

  DosError Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) override {
    if (failingName.empty() || path.size() < failingName.size() ||
        path.compare(path.size() - failingName.size(), failingName.size(), failingName) != 0) {
      return FakePlatform::Open(path, mode, file);
    }
    *file = std::make_unique<FailingFile>(firstBytes);
    return kDosOk;
  }

 private:
  class FailingFile : public ByteFile {
   public:
    explicit FailingFile(std::string bytes) : bytes_(std::move(bytes)) {}
    DosError Read(void* data, size_t n, size_t* got) override {
      *got = 0;
      if (served_) return kDosReadFault;
      served_ = true;
      // A full buffer, so that the reader asks again; empty lines pad it.
      std::string block = bytes_.substr(0, n);
      block.resize(n, '\n');
      std::memcpy(data, block.data(), n);
      *got = n;
      return kDosOk;
    }
    DosError Write(const void*, size_t) override { return kDosAccessDenied; }
    DosError Seek(uint64_t) override { return kDosOk; }
    DosError Position(uint64_t* offset) override { return *offset = 0, kDosOk; }
    DosError Size(uint64_t* size) override { return *size = bytes_.size(), kDosOk; }
    DosError Sync() override { return kDosOk; }
    DosError Close() override { return kDosOk; }

   private:
    std::string bytes_;
    bool served_ = false;
  };
};

}  // namespace vorlix
