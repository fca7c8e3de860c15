// Syncs on background threads, for any backend.
#include "platform/background_syncs.h"

#include <algorithm>
#include <utility>

#include "platform/threads.h"

namespace vorlix::host {

namespace {

// Enough to keep the disk busy; few enough to cost no memory to speak of.
constexpr size_t kMostQueued = 256;
// Syncs in flight at once: the file system commits them together, so many
// files cost about as much as a few.
constexpr size_t kWorkers = 8;

}  // namespace

BackgroundSyncs::~BackgroundSyncs() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  queue_.clear();
  changed_.notify_all();
  // A pool job scheduled and not yet started still comes, and finds nothing.
  changed_.wait(lock, [this] { return workers_ == 0; });
}

void BackgroundSyncs::Queue(std::string host, uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kMostQueued; });
  queue_.push_back(Job{std::move(host), ticket, queued_++});
  const bool more = workers_ < kWorkers && workers_ < queue_.size() + busyCount_;
  if (more) ++workers_;
  lock.unlock();
  if (more) SharedPool().Schedule([this] { Work(); });
  changed_.notify_all();
}

void BackgroundSyncs::Fail(uint64_t ticket, DosError error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(Failure{queued_++, SyncFailure{ticket, error}});
}

std::vector<SyncFailure> BackgroundSyncs::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && busyCount_ == 0; });
  // Failures of jobs and of paths that did not map arrive interleaved.
  std::sort(failures_.begin(), failures_.end(), [](const Failure& a, const Failure& b) { return a.order < b.order; });
  std::vector<SyncFailure> failures;
  for (const Failure& f : failures_) failures.push_back(f.failure);
  failures_.clear();
  return failures;
}

// Takes syncs from the queue until it is empty; the next Queue schedules
// another job when needed.
void BackgroundSyncs::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_ || queue_.empty()) {
      --workers_;
      // Still under the lock: a destructor waiting for this cannot end first.
      changed_.notify_all();
      return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++busyCount_;
    lock.unlock();
    changed_.notify_all();  // room in the queue
    const DosError rc = sync_(job.host);
    lock.lock();
    --busyCount_;
    if (rc != kDosOk) failures_.push_back(Failure{job.order, SyncFailure{job.ticket, rc}});
    changed_.notify_all();
  }
}

}  // namespace vorlix::host
