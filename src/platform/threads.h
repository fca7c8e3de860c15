// The process's one pool of worker threads. Everything done in the
// background (files read and boards listed ahead, the stats of a big
// listing, the marks of a scan, the syncs of single files) runs on it, so
// the process never runs more than kPoolThreads threads besides its own.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlix::host {

// Enough to keep a disk and a few cores busy, on any machine.
inline constexpr size_t kPoolThreads = 8;

// A fixed number of threads, started as jobs come, that run jobs in the
// order they are scheduled (LevelDB's Env::Schedule). A job never waits for
// another job that has not started: every job must end on its own.
class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the jobs that run; the rest are dropped.
  ~WorkerPool();
  void Schedule(std::function<void()> job);

 private:
  void Work();
  const size_t size_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;  // threads waiting for a job
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The pool of the process.
WorkerPool& SharedPool();

// Threads for one kind of work: at most `most`, and no more than the cores
// the process may run on, or on a small machine they take turns with the
// thread they work for and cost more than they save.
inline size_t ThreadsFor(size_t most, size_t cores) { return std::max<size_t>(std::min(most, cores), 1); }

// Calls step(0) .. step(count - 1), each once, on the calling thread and up to
// mostThreads - 1 jobs of the shared pool, one more for every
// enoughForAThread items; returns when all are done. A job that starts only
// after the caller has done everything finds nothing left: the caller never
// waits for a job that has not started, so it may itself run on the pool.
void ForEachOnThreads(size_t count, size_t mostThreads, size_t enoughForAThread,
                      const std::function<void(size_t)>& step);

}  // namespace vorlix::host
