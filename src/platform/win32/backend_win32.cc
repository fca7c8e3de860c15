// The real platform on Windows: the Win32 backend behind Os(). This file
// includes no Windows header: Host::WriteConsole is no macro here.
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/host_tables.h"
#include "platform/netware_shell.h"
#include "platform/read_ahead.h"
#include "platform/win32/win32_backend.h"

namespace vorlix {

namespace win32 {
namespace {

// Country, code page and keyboard, once.
DosProfile ProcessProfile() {
  DosProfile profile;
  const host::CountrySetting country = CountryOfSystem(ProcessEnv, SystemLocaleName(), SystemOemCodePage());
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

class Win32Host : public Host {
 public:
  Win32Host(const PathContext& context, host::ReadAheadFileSystem* ahead, const DosProfile* profile)
      : context_(context), ahead_(ahead), profile_(profile) {}

  // The file Windows started, as it was named (a copy in the Pegasus Mail
  // directory is that directory's program).
  std::string ProgramPath() override { return ProgramPathOfProcess(); }
  bool GetEnv(const std::string& name, std::string* value) override { return ProcessEnv(name, value); }
  DateTime Now() override { return LocalNow(); }
  void Sleep(uint32_t milliseconds) override { SleepFor(milliseconds); }
  void MemoryAvailable(uint64_t* total, uint64_t* largest) override {
    *total = AvailableMemory();
    *largest = *total;
  }

  DosError WriteConsole(const std::string& bytes, bool endLine) override {
    return ConsoleWrite(bytes, endLine, profile_->codePage);
  }
  DosError FlushConsole() override { return ConsoleFlush(); }
  bool ReadConsoleLine(std::string* line) override { return ConsoleReadLine(line); }

  DosError RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* answer) override {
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
  Win32FileSystem files{context};
  host::ReadAheadFileSystem ahead{&files, host::ReadAheadFileSystem::LimitsFor(UsableCores())};
  host::SimulatedShell shell{&ahead};
  // The platform first: the host reads the profile it holds, and only the
  // host's address is taken before it is built.
  Platform platform{&ahead, &host, ProcessProfile(), &shell};
  Win32Host host{context, &ahead, &platform.profile};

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
}  // namespace win32

Platform& BackendPlatform() {
  static win32::Backend backend;
  return backend.platform;
}

// Windows names the program file itself (GetModuleFileNameW); a closed
// standard output is a write error (no signal to ignore).
void SetProgramArguments(int /*argc*/, char** /*argv*/) {}

}  // namespace vorlix
