// Host services behind the platform, shared by every backend and the test
// double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace vorlix::host {

// --- country and code page (platform.md section 7)
// The country record and active code page from DOS_COUNTRY="CCC[,PPP]", else
// from the locale (LC_ALL, LC_CTYPE, LANG); C/POSIX or unknown: 1 and 437.
// `getenv` is the environment to read.
struct CountrySetting {
  CountryInfo info;
  uint16_t codePage = 437;
};
CountrySetting CountryFromEnvironment(bool (*getenv)(const std::string& name, std::string* value));
// The built-in record DOS gives for `countryCode` (any unknown code: the
// record of country 1 with its own code); the currency symbol is written in
// `codePage`.
CountryInfo CountryRecord(int16_t countryCode, uint16_t codePage);
// Upper case of bytes 128..255 for 437, 850, 852, 866, 867 and 895; false for
// any other code page.
bool UpperCaseTable(uint16_t codePage, uint8_t table[128]);
// Bytes of a code page (437, 850, 852, 866, 867, 895; others as 437) as UTF-8.
std::string CodePageToUtf8(uint16_t codePage, std::string_view bytes);
// The Unicode code point of byte c of a code page (c < 128: c itself); 0 when
// the code page is unknown.
uint32_t CodePageToUnicode(uint16_t codePage, uint8_t c);

// --- the NetWare shell (platform.md section 11)
// A simulated file server described by a bindery file. Answers ShellCall for
// E3h, E1h and DCh in the published NetWare formats.
class NetWareShell;
// Loads the bindery file named by `path`; nullptr (after a "+++ " line on
// standard output naming the file and line) when it is malformed.
NetWareShell* LoadNetWareShell(const std::string& path, std::string* error);
// AL of the call; without a shell (nullptr): 0 and the reply untouched (DCh: 0).
uint8_t NetWareShellCall(NetWareShell* shell, uint8_t function, const uint8_t* request, uint8_t* reply);

// --- the Shell of every backend (simulated_shell.cc): DOS function 60h
// through a file system's CanonicalPath, the NetWare calls answered by the
// simulated file server, if any.
class SimulatedShell : public Shell {
 public:
  explicit SimulatedShell(FileSystem* files);
  ~SimulatedShell() override;
  uint8_t Call(uint8_t function, const ShellRequest& request, ShellReply& reply) override;
  void SetFiles(FileSystem* files) { files_ = files; }
  // The file server the workstation is attached to; nullptr: none.
  void Attach(std::unique_ptr<NetWareShell> server);
  NetWareShell* server() { return server_.get(); }
  // Runs once, before the first NetWare call (the real backend reads the
  // bindery file then).
  std::function<void(SimulatedShell&)> attachOnFirstCall;

 private:
  FileSystem* files_;
  std::unique_ptr<NetWareShell> server_;
};

// DOS function 60h: NUL-terminated path at request[0], canonical form
// NUL-terminated into reply from offset 0. Returns AL.
uint8_t CanonicalShellCall(FileSystem& files, const ShellRequest& request, ShellReply& reply);

}  // namespace vorlix::host
