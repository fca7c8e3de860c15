// The real platform: the POSIX backend behind Os().
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/host_tables.h"
#include "platform/netware_shell.h"
#include "platform/posix/posix_backend.h"
#include "platform/read_ahead.h"

namespace vorlix {

namespace posix {
namespace {

bool ProcessEnv(const std::string& name, std::string* value) {
  const char* v = ::getenv(name.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

std::string& ProgramArgument() {
  static std::string argv0;
  return argv0;
}

// Country, code page and keyboard from the environment, once.
DosProfile ProcessProfile() {
  DosProfile profile;
  const host::CountrySetting country = host::CountryFromEnvironment(ProcessEnv);
  profile.country = country.info;
  profile.codePage = country.codePage;
  std::string layout;
  if (ProcessEnv("DOS_KEYB", &layout)) {
    layout = layout.substr(0, 2);
    for (char& c : layout) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    profile.keyboard = layout;
  }
  return profile;
}

class PosixHost : public Host {
 public:
  PosixHost(const PathContext& context, host::ReadAheadFileSystem* ahead, const DosProfile* profile)
      : context_(context), ahead_(ahead), profile_(profile) {}

  std::string ProgramPath() override {
    const std::string& argv0 = ProgramArgument();
    if (argv0.empty()) return ProgramPathOfProcess();
    std::string path;
    ProcessEnv("PATH", &path);
    return ProgramPathFrom(argv0, CurrentDirectory(), path);
  }
  bool GetEnv(const std::string& name, std::string* value) override { return ProcessEnv(name, value); }

  DateTime Now() override {
    time_t t = ::time(nullptr);
    struct tm tm {};
    ::localtime_r(&t, &tm);
    return DateTimeOf(tm);
  }
  void Sleep(uint32_t milliseconds) override { SleepFor(milliseconds); }
  void MemoryAvailable(uint64_t* total, uint64_t* largest) override {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long size = ::sysconf(_SC_PAGESIZE);
    uint64_t bytes = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
    *total = bytes;
    *largest = bytes;
  }

  DosError WriteConsole(const std::string& bytes, bool endLine) override {
    return ConsoleWrite(bytes, endLine, profile_->codePage);
  }
  DosError FlushConsole() override { return ConsoleFlush(); }
  bool ReadConsoleLine(std::string* line) override { return ConsoleReadLine(line); }

  DosError RunProgram(const std::string& program, const std::vector<std::string>& args,
                      std::string* answer) override {
    // The child may change any file.
    ahead_->ForgetListings();
    return RunChild(program, args, context_, answer);
  }

  [[noreturn]] void Exit(int code) override {
    // The process ends: an unwritten console line has nowhere else to go.
    (void)ConsoleFlush();
    std::exit(code);
  }

 private:
  PathContext context_;
  host::ReadAheadFileSystem* ahead_;
  const DosProfile* profile_;
};

// The parts of the real platform, built at the first Os().
struct Backend {
  PathContext context{ProcessEnv, {}};
  PosixFileSystem files{context};
  host::ReadAheadFileSystem ahead{&files, host::ReadAheadFileSystem::LimitsFor(UsableCores())};
  host::SimulatedShell shell{&ahead};
  // The platform first: the host reads the profile it holds, and only the
  // host's address is taken before it is built.
  Platform platform{&ahead, &host, ProcessProfile(), &shell};
  PosixHost host{context, &ahead, &platform.profile};

  Backend() {
    shell.attachOnFirstCall = [this](host::SimulatedShell& s) {
      std::string file, error;
      if (!ProcessEnv("NWSHELL", &file) || file.empty()) return;
      s.Attach(std::unique_ptr<host::NetWareShell>(host::LoadNetWareShell(file, &error)));
      // A broken bindery file leaves the machine stand-alone, said once.
      if (s.server() == nullptr && !error.empty()) (void)host.WriteConsole(error, true);
    };
  }
};

}  // namespace

}  // namespace posix

Platform& BackendPlatform() {
  static posix::Backend backend;
  return backend.platform;
}

void SetProgramArguments(int argc, char** argv) {
  posix::ProgramArgument() = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  // Standard output closed early (vorlix TOSS | head) is a write error that
  // ends the run in order, not a signal that kills it in the middle.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vorlix
