// errno becomes a DOS error number here and nowhere else.
#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "platform/posix/posix_backend.h"

namespace vorlix::posix {

namespace {

bool DirectoryOfExists(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DosError ErrnoToDos(int err, IoStep step, const std::string& hostPath) {
  if (step == IoStep::kRead) return kDosReadFault;
  if (step == IoStep::kWrite) return kDosWriteFault;
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return !hostPath.empty() && DirectoryOfExists(hostPath) ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNoMemory;
    case EEXIST:
      return kDosFileExists;
    case ENOSPC:
    case EDQUOT:
      return kDosWriteFault;
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace vorlix::posix
