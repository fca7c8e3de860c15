// The size and hash of a file (HashFile's) made on a thread of the shared
// pool while the caller goes on: a toss hashes its packet for the commit
// record while it converts the packet's messages, not after.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorlix {

class ByteFile;

class FileHashAhead {
 public:
  FileHashAhead() = default;
  FileHashAhead(const FileHashAhead&) = delete;
  FileHashAhead& operator=(const FileHashAhead&) = delete;
  ~FileHashAhead();

  // Opens `path` (on the caller's thread) and hashes it in the background.
  void Start(const std::string& path);
  // What HashFile of the path gives as it was opened by Start; hashed here
  // when no thread has taken the work up yet. Without a Start, or when the
  // open failed, HashFile of `path` now.
  int Take(const std::string& path, uint64_t* size, uint64_t* hash);

 private:
  struct Work;
  std::shared_ptr<Work> work_;
};

// The size and hash of the bytes of an open file, from where it stands.
int HashOpenFile(ByteFile& file, uint64_t* size, uint64_t* hash);

}  // namespace vorlix
