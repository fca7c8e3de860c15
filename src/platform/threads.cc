// The shared pool of worker threads and the work shared out on it.
#include "platform/threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace vorlix::host {

WorkerPool::WorkerPool(size_t threads) : size_(std::max<size_t>(threads, 1)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Schedule(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // A new thread only when none waits for the job.
    if (idle_ < jobs_.size() && threads_.size() < size_) threads_.emplace_back(&WorkerPool::Work, this);
  }
  ready_.notify_one();
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes outside the lock
    lock.lock();
  }
}

WorkerPool& SharedPool() {
  static WorkerPool pool(kPoolThreads);
  return pool;
}

void ForEachOnThreads(size_t count, size_t mostThreads, size_t enoughForAThread,
                      const std::function<void(size_t)>& step) {
  // Shared with the jobs, which may start after the caller has returned.
  struct Shared {
    std::atomic<size_t> next{0};
    size_t count = 0;
    const std::function<void(size_t)>* step = nullptr;
    std::mutex mutex;
    std::condition_variable idle;
    size_t running = 0;
    bool closed = false;  // the caller is done: a job that starts now does nothing
  };
  auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->step = &step;
  for (size_t t = 1; t < mostThreads && t * enoughForAThread < count; ++t) {
    SharedPool().Schedule([shared] {
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->closed) return;
        ++shared->running;
      }
      for (size_t k; (k = shared->next.fetch_add(1)) < shared->count;) (*shared->step)(k);
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (--shared->running == 0) shared->idle.notify_all();
    });
  }
  for (size_t k; (k = shared->next.fetch_add(1)) < count;) step(k);
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->closed = true;
  shared->idle.wait(lock, [&shared] { return shared->running == 0; });
}

}  // namespace vorlix::host
