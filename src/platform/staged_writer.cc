// Whole files written on the shared pool, for any backend.
#include "platform/staged_writer.h"

#include <algorithm>
#include <utility>

#include "platform/threads.h"

namespace vorlix::host {

namespace {

// A thousand small files at most, whatever their bytes.
constexpr size_t kMostJobs = 1024;

}  // namespace

StagedWriter::StagedWriter(WriteFunction write, size_t workers, size_t mostBytes)
    : write_(std::move(write)), workers_(workers), mostBytes_(mostBytes) {}

StagedWriter::~StagedWriter() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  queue_.clear();
  changed_.notify_all();
  // A pool job scheduled and not yet started still comes, and finds nothing.
  changed_.wait(lock, [this] { return scheduled_ == 0 && busy_ == 0; });
}

void StagedWriter::Run(Job job, std::unique_lock<std::mutex>& lock) {
  ++busy_;
  lock.unlock();
  changed_.notify_all();  // room in the queue
  StagedOutcome outcome = write_(job.write);
  if (outcome.Ok()) job.write.file.bytes = std::string();  // freed outside the lock
  lock.lock();
  --busy_;
  if (!outcome.Ok()) {
    if (firstError_ == kDosOk && outcome.error != kDosOk && outcome.error != kDosFileExists) {
      firstError_ = outcome.error;
    }
    failed_.push_back(Done{job.order, StagedResult{std::move(job.write), outcome}});
  }
  changed_.notify_all();
}

DosError StagedWriter::Stage(StagedWrite write) {
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t bytes = write.file.bytes.size();
  Job job{std::move(write), staged_++};
  if (workers_ == 0) {
    Run(std::move(job), lock);
  } else {
    // The caller helps rather than waits: the oldest write is its own then.
    while (!queue_.empty() && (queuedBytes_ + bytes > mostBytes_ || queue_.size() >= kMostJobs)) {
      Job oldest = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= oldest.write.file.bytes.size();
      Run(std::move(oldest), lock);
    }
    queue_.push_back(std::move(job));
    queuedBytes_ += bytes;
    const bool more = scheduled_ < workers_ && scheduled_ < queue_.size() + busy_;
    if (more) ++scheduled_;
    lock.unlock();
    if (more) SharedPool().Schedule([this] { Work(); });
    changed_.notify_all();
    lock.lock();
  }
  return firstError_;
}

void StagedWriter::Fail(StagedWrite write, const StagedOutcome& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (firstError_ == kDosOk && outcome.error != kDosOk && outcome.error != kDosFileExists) firstError_ = outcome.error;
  failed_.push_back(Done{staged_++, StagedResult{std::move(write), outcome}});
}

std::vector<StagedResult> StagedWriter::Join() {
  std::unique_lock<std::mutex> lock(mutex_);
  // What no worker has taken yet the caller writes itself.
  while (!queue_.empty()) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= job.write.file.bytes.size();
    Run(std::move(job), lock);
  }
  changed_.wait(lock, [this] { return busy_ == 0; });
  std::sort(failed_.begin(), failed_.end(), [](const Done& a, const Done& b) { return a.order < b.order; });
  std::vector<StagedResult> results;
  results.reserve(failed_.size());
  for (Done& d : failed_) results.push_back(std::move(d.result));
  failed_.clear();
  firstError_ = kDosOk;
  return results;
}

// Takes writes from the queue until it is empty; the next Stage schedules
// another job when needed.
void StagedWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_ || queue_.empty()) {
      --scheduled_;
      // Still under the lock: a destructor waiting for this cannot end first.
      changed_.notify_all();
      return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= job.write.file.bytes.size();
    Run(std::move(job), lock);
  }
}

}  // namespace vorlix::host
