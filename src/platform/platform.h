// The one door to the operating system. Nothing outside src/platform/ calls
// the operating system. A backend writes four things: a FileSystem, a Host,
// the DosProfile it reads once, and a Shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_profile.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/shell.h"

namespace vorlix {

// The platform in use: its parts, owned elsewhere.
class Platform {
 public:
  Platform(FileSystem* files, Host* host, DosProfile profile, Shell* shell)
      : profile(std::move(profile)), files_(files), host_(host), shell_(shell) {}
  FileSystem& files() { return *files_; }
  Host& host() { return *host_; }
  Shell& shell() { return *shell_; }
  // Tests put a wrapper in front of the file system.
  void SetFiles(FileSystem* files) { files_ = files; }

  DosProfile profile;

 private:
  FileSystem* files_;
  Host* host_;
  Shell* shell_;
};

// The platform in use: the POSIX backend unless a test installed another.
Platform& Os();
// Installs `platform` (nullptr: the POSIX backend again). For tests.
void SetPlatform(Platform* platform);
// The command line of the process, for ProgramPath. main calls it first.
void SetProgramArguments(int argc, char** argv);

// Text files on top of ByteFile: lines end at CR LF, LF or a lone CR; ^Z ends
// the file. Written lines end with CR LF.
class TextReader {
 public:
  explicit TextReader(std::unique_ptr<ByteFile> file);
  // False at the end of the file (or ^Z). Read errors: *error = 100.
  bool ReadLine(std::string* line, int* error = nullptr);
  ByteFile* file() { return file_.get(); }
  DosError Close();

 private:
  bool Fill(int* error);
  std::unique_ptr<ByteFile> file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

// Opens a text file for reading (read-only access).
DosError OpenTextRead(const std::string& path, std::unique_ptr<TextReader>* reader);
// Writes `line` + CR LF.
DosError WriteTextLine(ByteFile& file, const std::string& line);

}  // namespace vorlix
