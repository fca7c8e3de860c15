// The SCAN and NETMAIL jobs.
#pragma once

namespace vorlix {

void ProvedSCAN();
// Converts the file named with the NETMAIL option; nothing without one.
void ProvedNETMAIL();

}  // namespace vorlix
