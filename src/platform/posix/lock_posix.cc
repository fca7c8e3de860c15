// The run lock of the POSIX backend: an fcntl record lock over the whole file.
#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

namespace {

// The descriptor stays open for as long as the lock is held: POSIX record
// locks belong to the process and go when any descriptor of the file is
// closed, so nothing else of the process may open this file.
class RecordLock : public FileLock {
 public:
  explicit RecordLock(int fd) : fd_(fd) {}
  ~RecordLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

DosError LockFile(const std::string& path, const PathContext& context, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  MappedPath mapped;
  const DosError rc = MapPath(path, context, &mapped);
  if (rc != kDosOk) return rc;
  if (!mapped.exists && !mapped.parentExists) return kDosPathNotFound;
  // Not O_EXCL: two runs that start together open the same file.
  int fd = ::open(mapped.host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToDos(errno, IoStep::kPath, mapped.host);
  if (!mapped.exists) NoteEntryAdded(mapped.host);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however long the file grows
  int result;
  do {
    result = ::fcntl(fd, F_SETLK, &whole);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int err = errno;
    ::close(fd);
    return err == EACCES || err == EAGAIN ? kDosLockViolation : ErrnoToDos(err, IoStep::kPath, mapped.host);
  }
  *lock = std::make_unique<RecordLock>(fd);
  return kDosOk;
}

void SleepFor(uint32_t milliseconds) {
  struct timespec left {};
  left.tv_sec = static_cast<time_t>(milliseconds / 1000);
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace vorlix::posix
