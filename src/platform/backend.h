// The platform of the host the program is built for, which each backend
// defines (POSIX: posix/backend_posix.cc, Windows: win32/backend_win32.cc).
// Os() gives it unless a test installed another.
#pragma once

#include "platform/platform.h"

namespace vorlix {

// One per process, made at the first call.
Platform& BackendPlatform();

}  // namespace vorlix
