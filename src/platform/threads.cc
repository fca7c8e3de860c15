// Work shared out among a few short-lived threads.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace vorlix::host {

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

}  // namespace vorlix::host
