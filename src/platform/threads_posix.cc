// Work shared out among a few threads of the POSIX backend.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/posix_backend.h"

namespace vorlix::posix {

void ForEachOnThreads(size_t count, size_t mostThreads, size_t enoughForAThread,
                      const std::function<void(size_t)>& step) {
  std::atomic<size_t> next{0};
  auto work = [count, &next, &step] {
    for (size_t k; (k = next.fetch_add(1)) < count;) step(k);
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < mostThreads && t * enoughForAThread < count; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace vorlix::posix
