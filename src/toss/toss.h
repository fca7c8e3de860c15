// The TOSS job.
#pragma once

namespace vorlix {

void ProvedTOSS();

}  // namespace vorlix
