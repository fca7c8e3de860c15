// The TOSS job.
#pragma once

namespace vorlix {

struct TossContext;

void ProvedTOSS(TossContext& t);

}  // namespace vorlix
