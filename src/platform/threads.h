// Work shared out among a few short-lived threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vorlix::host {

// Calls step(0) .. step(count - 1), each once, on the calling thread and up to
// mostThreads - 1 others, one more for every enoughForAThread items; returns
// when all are done.
void ForEachOnThreads(size_t count, size_t mostThreads, size_t enoughForAThread,
                      const std::function<void(size_t)>& step);

}  // namespace vorlix::host
