// Files, attributes and directories of the POSIX backend.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_backend.h"
#include "platform/threads.h"

namespace vorlix::posix {

namespace {

// No end known: reads go on until the kernel reports the end.
constexpr uint64_t kNoReadEnd = UINT64_MAX;

class PosixByteFile : public ByteFile {
 public:
  // readEnd: the size of a regular file opened for reading, whose reads stop
  // there without asking the kernel once more for the end.
  explicit PosixByteFile(int fd, uint64_t readEnd = kNoReadEnd) : fd_(fd), readEnd_(readEnd) {}
  ~PosixByteFile() override { (void)Close(); }  // a destroyed file no longer has a caller to tell

  DosError Read(void* data, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return kDosInvalidHandle;
    char* p = static_cast<char*>(data);
    while (*got < n) {
      ssize_t r = ::read(fd_, p + *got, n - *got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return ErrnoToDos(errno, IoStep::kRead);
      if (r == 0) break;
      *got += static_cast<size_t>(r);
      offset_ += static_cast<uint64_t>(r);
      if (offset_ >= readEnd_) break;
    }
    return kDosOk;
  }

  DosError Write(const void* data, size_t n) override {
    if (fd_ < 0) return kDosInvalidHandle;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd_, p + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return ErrnoToDos(w < 0 ? errno : ENOSPC, IoStep::kWrite);
      done += static_cast<size_t>(w);
    }
    return kDosOk;
  }

  DosError Seek(uint64_t offset) override {
    if (fd_ < 0) return kDosInvalidHandle;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return ErrnoToDos(errno);
    offset_ = offset;
    return kDosOk;
  }

  DosError Position(uint64_t* offset) override {
    if (fd_ < 0) return kDosInvalidHandle;
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return ErrnoToDos(errno);
    *offset = static_cast<uint64_t>(at);
    return kDosOk;
  }

  DosError Size(uint64_t* size) override {
    if (fd_ < 0) return kDosInvalidHandle;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ErrnoToDos(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return kDosOk;
  }

  DosError Sync() override {
    if (fd_ < 0) return kDosInvalidHandle;
    if (::fsync(fd_) != 0 && errno != EINVAL) return ErrnoToDos(errno, IoStep::kWrite);
    return kDosOk;
  }

  DosError Close() override {
    if (fd_ < 0) return kDosOk;
    int fd = fd_;
    fd_ = -1;
    // A delayed write error (network file systems, quotas) shows up here.
    if (::close(fd) != 0 && errno != EINTR) return ErrnoToDos(errno, IoStep::kWrite);
    return kDosOk;
  }

 private:
  int fd_;
  uint64_t readEnd_;
  uint64_t offset_ = 0;
};

DosError StatExisting(const std::string& path, const PathContext& context, std::string* host, struct stat* st) {
  // The exact spelling first: one stat when it is there.
  if (ExactHostPath(path, context, host) == kDosOk && ::stat(host->c_str(), st) == 0) return kDosOk;
  DosError rc = MapExisting(path, context, host);
  if (rc != kDosOk) return rc;
  if (::stat(host->c_str(), st) != 0) return ErrnoToDos(errno, IoStep::kPath, *host);
  return kDosOk;
}

bool IsHiddenName(const std::string& host) {
  size_t slash = host.find_last_of('/');
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// The target of a rename: must not exist in any spelling. The exact
// spelling is not looked for on its own: the directory's cached names hold
// it, and the no-replace rename refuses it.
DosError MapNewName(const std::string& path, const PathContext& context, std::string* host) {
  MappedPath mapped;
  DosError rc = MapPath(path, context, &mapped, true);
  if (rc != kDosOk) return rc;
  if (mapped.exists) return kDosFileExists;
  if (!mapped.parentExists) return kDosPathNotFound;
  *host = mapped.host;
  return kDosOk;
}

}  // namespace

DateTime DateTimeOf(const struct tm& tm) {
  DateTime d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint16_t>(tm.tm_mon + 1);
  d.day = static_cast<uint16_t>(tm.tm_mday);
  d.hour = static_cast<uint16_t>(tm.tm_hour);
  d.minute = static_cast<uint16_t>(tm.tm_min);
  d.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // a leap second
  return d;
}

uint32_t DosTimeOf(time_t t) {
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return PackDosDateTime(DateTime{});
  return PackDosDateTime(DateTimeOf(tm));
}

namespace {

// Where reads of a file opened for reading may stop: at the size of a regular
// file when it was opened (what is written later is another file's worth).
uint64_t ReadEnd(const struct stat& st) {
  return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : kNoReadEnd;
}

// A file opened for reading under its exact spelling, or -1 with errno.
int OpenExactForReading(const std::string& path, const PathContext& context) {
  std::string host;
  if (ExactHostPath(path, context, &host) != kDosOk) {
    errno = EINVAL;
    return -1;
  }
  return ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

DosError OpenFile(const std::string& path, OpenMode mode, const PathContext& context,
             std::unique_ptr<ByteFile>* file, CreatedFile* created) {
  file->reset();
  if (created != nullptr) *created = CreatedFile{};
  // A new name is looked up in the directory's cached names: the exclusive
  // create below finds the exact spelling, so it is not looked for first.
  bool exactMissing = mode == OpenMode::kCreateNew;
  if (mode == OpenMode::kRead) {
    // Most files are named as they are spelt: no lookup then.
    int fd = OpenExactForReading(path, context);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kDosAccessDenied;
      }
      *file = std::make_unique<PosixByteFile>(fd, ReadEnd(st));
      return kDosOk;
    }
    exactMissing = errno == ENOENT;
  }
  MappedPath mapped;
  DosError rc = MapPath(path, context, &mapped, exactMissing);
  if (rc != kDosOk) return rc;
  bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew;
  if (!mapped.exists) {
    if (!mapped.parentExists) return kDosPathNotFound;
    if (!creates) return kDosFileNotFound;
  } else if (mode == OpenMode::kCreateNew) {
    return kDosFileExists;
  } else if (mode != OpenMode::kRead) {
    // The read-only attribute holds for every user, the superuser included.
    struct stat st;
    if (::stat(mapped.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
      return kDosAccessDenied;
    }
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
  }
  int fd = ::open(mapped.host.c_str(), flags, 0666);
  if (fd < 0) return ErrnoToDos(errno, IoStep::kPath, mapped.host);
  // Only a read-only open can succeed on a directory.
  struct stat st;
  if (mode == OpenMode::kRead && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return kDosAccessDenied;
  }
  if (!mapped.exists) NoteEntryAdded(mapped.host);
  if (created != nullptr && !mapped.exists && ::fstat(fd, &st) == 0) {
    // What the caller asks of the new file next (attributes, a sync) needs
    // no second look at it.
    created->host = mapped.host;
    created->mode = st.st_mode;
  }
  if (mode == OpenMode::kAppend) ::lseek(fd, 0, SEEK_END);
  *file = std::make_unique<PosixByteFile>(fd, mode == OpenMode::kRead ? ReadEnd(st) : kNoReadEnd);
  return kDosOk;
}

DosError RemoveFile(const std::string& path, const PathContext& context) {
  std::string host;
  struct stat st;
  DosError rc = StatExisting(path, context, &host, &st);
  if (rc != kDosOk) return rc;
  // DOS refuses to delete a read-only file or a directory.
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return kDosAccessDenied;
  if (::unlink(host.c_str()) != 0) return ErrnoToDos(errno, IoStep::kPath, host);
  NoteEntryRemoved(host);
  return kDosOk;
}

// The host paths of an existing file and of a new name for it. The target
// is mapped first: a source in the same directory is then found among the
// names just checked, without a look of its own.
static DosError MapSourceAndTarget(const std::string& from, const std::string& to, const PathContext& context,
                              std::string* source, std::string* target) {
  const DosError targetRc = MapNewName(to, context, target);
  std::string exact, dir, name, targetDir, targetName;
  bool known = false;
  if (targetRc == kDosOk && ExactHostPath(from, context, &exact) == kDosOk) {
    SplitParent(exact, &dir, &name);
    SplitParent(*target, &targetDir, &targetName);
    known = dir == targetDir && CachedNameHeld(dir, name);
  }
  if (known) {
    *source = std::move(exact);
  } else if (DosError rc = MapExisting(from, context, source); rc != kDosOk) {
    return rc;
  }
  return targetRc;
}

DosError RenameFile(const std::string& from, const std::string& to, const PathContext& context) {
  std::string source, target;
  if (DosError rc = MapSourceAndTarget(from, to, context, &source, &target); rc != kDosOk) return rc;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return ErrnoToDos(errno, IoStep::kPath, target);
    // A file system without no-replace renames: a second name, then the old one goes.
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return ErrnoToDos(errno, IoStep::kPath, source);
    if (S_ISDIR(st.st_mode)) {
      if (::lstat(target.c_str(), &st) == 0) return kDosFileExists;
      if (::rename(source.c_str(), target.c_str()) != 0) return ErrnoToDos(errno, IoStep::kPath, target);
    } else {
      if (::link(source.c_str(), target.c_str()) != 0) return ErrnoToDos(errno, IoStep::kPath, target);
      if (::unlink(source.c_str()) != 0) {
        int err = errno;
        ::unlink(target.c_str());
        return ErrnoToDos(err, IoStep::kPath, source);
      }
    }
  }
  NoteEntryRenamed(source, target);
  return kDosOk;
}

DosError GetFileAttributes(const std::string& path, const PathContext& context, uint8_t* attributes) {
  *attributes = 0;
  std::string host;
  struct stat st;
  DosError rc = StatExisting(path, context, &host, &st);
  if (rc != kDosOk) return rc;
  uint8_t a = 0;
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0) a |= kAttrArchive;
  if (IsHiddenName(host)) a |= kAttrHidden;
  *attributes = a;
  return kDosOk;
}

namespace {

// The permission bits of a file of mode `st_mode` carrying `attributes`.
mode_t ModeWithAttributes(mode_t st_mode, uint8_t attributes) {
  mode_t mode = st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR);
  } else {
    mode |= S_IWUSR;
  }
  if (S_ISREG(st_mode)) {
    if (attributes & kAttrArchive) {
      mode |= S_IXUSR;
    } else {
      mode &= ~static_cast<mode_t>(S_IXUSR);
    }
  }
  return mode;
}

}  // namespace

DosError SetFileAttributes(const std::string& path, const PathContext& context, uint8_t attributes) {
  std::string host;
  struct stat st;
  DosError rc = StatExisting(path, context, &host, &st);
  if (rc != kDosOk) return rc;
  mode_t mode = ModeWithAttributes(st.st_mode, attributes);
  if (mode != (st.st_mode & 07777) && ::chmod(host.c_str(), mode) != 0) {
    return ErrnoToDos(errno, IoStep::kPath, host);
  }
  return kDosOk;
}

DosError SetCreatedFileAttributes(CreatedFile* created, uint8_t attributes) {
  const mode_t mode = ModeWithAttributes(created->mode, attributes);
  if (mode == (created->mode & 07777)) return kDosOk;
  if (::chmod(created->host.c_str(), mode) != 0) return ErrnoToDos(errno, IoStep::kPath, created->host);
  created->mode = (created->mode & ~static_cast<mode_t>(07777)) | mode;
  return kDosOk;
}

std::vector<DosError> SetFileAttributesOfAll(const std::vector<AttributeChange>& changes, const PathContext& context,
                                             std::vector<std::string>* changedHosts) {
  std::vector<DosError> results(changes.size(), kDosOk);
  struct Change {
    size_t file;
    std::string host;
    mode_t mode;
    bool done = false;
  };
  std::vector<Change> chmods;
  chmods.reserve(changes.size());
  // The paths are mapped here, on the caller's thread; only the changes run
  // on the others. A listed file's permission bits came with its listing,
  // so it is not looked at again.
  for (size_t i = 0; i < changes.size(); ++i) {
    const AttributeChange& c = changes[i];
    if (c.listedBits == 0) {
      results[i] = SetFileAttributes(c.path, context, c.attributes);
      continue;
    }
    const mode_t listed = S_IFREG | (c.listedBits & 07777);
    const mode_t mode = ModeWithAttributes(listed, c.attributes);
    if (mode == (listed & 07777)) continue;
    std::string host;
    if (ExactHostPath(c.path, context, &host) == kDosOk) {
      chmods.push_back(Change{i, std::move(host), mode});
    } else {
      results[i] = SetFileAttributes(c.path, context, c.attributes);
    }
  }
  // A scan marks thousands of files sent, each a metadata change of its own:
  // up to 4 threads, one for every 64 files.
  host::ForEachOnThreads(chmods.size(), host::ThreadsFor(4, UsableCores()), 64, [&chmods](size_t k) {
    chmods[k].done = ::chmod(chmods[k].host.c_str(), chmods[k].mode) == 0;
  });
  // Another spelling of the path, or an error to tell: the full way.
  for (Change& c : chmods) {
    if (!c.done) {
      results[c.file] = SetFileAttributes(changes[c.file].path, context, changes[c.file].attributes);
    } else if (changedHosts != nullptr) {
      changedHosts->push_back(std::move(c.host));
    }
  }
  return results;
}

host::StagedOutcome WriteNewHostFile(const host::StagedWrite& write) {
  host::StagedOutcome out;
  const int fd = ::open(write.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    out.error = ErrnoToDos(errno, IoStep::kPath, write.host);
    return out;
  }
  out.created = true;
  const std::string& bytes = write.file.bytes;
  for (size_t done = 0; done < bytes.size() && out.error == kDosOk;) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      out.error = ErrnoToDos(w < 0 ? errno : ENOSPC, IoStep::kWrite);
    } else {
      done += static_cast<size_t>(w);
    }
  }
  struct stat st;
  if (out.error == kDosOk && ::fstat(fd, &st) == 0) {
    const mode_t mode = ModeWithAttributes(st.st_mode, write.file.attributes);
    if (mode != (st.st_mode & 07777) && ::fchmod(fd, mode) != 0) out.attributesError = ErrnoToDos(errno);
  }
  if (out.error == kDosOk && write.syncAlone && ::fsync(fd) != 0 && errno != EINVAL) {
    out.syncError = ErrnoToDos(errno, IoStep::kWrite);
  }
  // A delayed write error (network file systems, quotas) shows up here.
  if (::close(fd) != 0 && errno != EINTR && out.error == kDosOk) out.error = ErrnoToDos(errno, IoStep::kWrite);
  if (out.error != kDosOk) ::unlink(write.host.c_str());  // half a file is no file
  return out;
}

size_t UsableCores() {
  static const size_t cores = [] {
    size_t n = 0;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<size_t>(CPU_COUNT(&set));
#else
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) n = static_cast<size_t>(online);
#endif
    return std::max<size_t>(n, 1);
  }();
  return cores;
}

size_t StagedWriterThreads() {
  // Four keep up with one converting thread; on one core the caller writes.
  return std::min<size_t>(UsableCores() - 1, 4);
}

DosError MakeDir(const std::string& path, const PathContext& context) {
  MappedPath mapped;
  DosError rc = MapPath(path, context, &mapped);
  if (rc != kDosOk) return rc;
  if (mapped.exists) return kDosFileExists;
  if (!mapped.parentExists) return kDosPathNotFound;
  if (::mkdir(mapped.host.c_str(), 0777) != 0) return ErrnoToDos(errno, IoStep::kPath, mapped.host);
  NoteEntryAdded(mapped.host, false);
  return kDosOk;
}

DosError SyncDir(const std::string& path, const PathContext& context) {
  std::string host;
  DosError rc = MapExisting(path, context, &host);
  if (rc != kDosOk) return rc;
  return SyncHostDirectory(host);
}

DosError SyncHostDirectory(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoToDos(errno, IoStep::kPath, host);
  // Some file systems cannot sync a directory (EINVAL); there is nothing to make durable then.
  DosError result = kDosOk;
  if (::fsync(fd) != 0 && errno != EINVAL) result = ErrnoToDos(errno, IoStep::kWrite);
  ::close(fd);
  return result;
}

DosError SyncHostFile(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoToDos(errno, IoStep::kPath, host);
  DosError rc = kDosOk;
  if (::fsync(fd) != 0 && errno != EINVAL) rc = ErrnoToDos(errno, IoStep::kWrite);
  // A delayed write error (network file systems, quotas) shows up here.
  if (::close(fd) != 0 && errno != EINTR && rc == kDosOk) rc = ErrnoToDos(errno, IoStep::kWrite);
  return rc;
}

namespace {

// Reading a message to send it is no reading by a user: where the system
// allows it, the file's access time stays as it was, and a scan of thousands
// of files leaves no inode to write back for it. Only a file's owner (or a
// privileged process) may ask that; once refused, the process stops asking.
std::atomic<bool> accessTimeKept{true};

int OpenToReadWhole(const std::string& host) {
  // Never waits for the writer of a FIFO: what is not a regular file is left
  // to the ordinary open.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#if defined(O_NOATIME)
  if (accessTimeKept.load(std::memory_order_relaxed)) {
    const int fd = ::open(host.c_str(), kFlags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    accessTimeKept.store(false, std::memory_order_relaxed);
  }
#endif
  return ::open(host.c_str(), kFlags);
}

}  // namespace

bool ReadWholeFile(const std::string& host, size_t most, std::string* bytes) {
  const int fd = OpenToReadWhole(host);
  if (fd < 0) return false;
  struct stat st;
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
               static_cast<uint64_t>(st.st_size) <= most;
  if (whole) {
    const size_t expected = static_cast<size_t>(st.st_size);
    // Reads stop at the size, as those of an ordinary open do. Room for one
    // byte more: a file that grew, or whose size is no guide (/proc), is
    // left to the ordinary open.
    std::string buffer(expected + 1, '\0');
    size_t got = 0;
    for (;;) {
      const ssize_t r = ::read(fd, buffer.data() + got, expected + 1 - got);
      if (r < 0 && errno == EINTR) continue;
      whole = r >= 0;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
      if (got >= expected) break;
    }
    whole = whole && got == expected;
    if (whole) {
      buffer.resize(expected);
      *bytes = std::move(buffer);
    }
  }
  ::close(fd);
  return whole;
}

}  // namespace vorlix::posix
