// A file hashed ahead on the shared pool; the caller never waits for a job
// that has not started (it does the work itself then).
#include "durable/file_hash.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "durable/commit_record.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace vorlix {

namespace {

constexpr size_t kHashBlock = 64 * 1024;

}  // namespace

int HashOpenFile(ByteFile& file, uint64_t* size, uint64_t* hash) {
  *size = 0;
  *hash = kFnvStart;
  std::unique_ptr<char[]> block(new char[kHashBlock]);
  for (;;) {
    size_t got = 0;
    const int rc = file.Read(block.get(), kHashBlock, &got);
    if (rc != kDosOk) return rc;
    if (got == 0) return kDosOk;
    *hash = Fnv1a(block.get(), got, *hash);
    *size += got;
  }
}

struct FileHashAhead::Work {
  std::mutex mutex;
  std::condition_variable done;
  bool taken = false;     // a thread (the pool's or the caller's) does the work
  bool finished = false;
  std::unique_ptr<ByteFile> file;
  int rc = kDosOk;
  uint64_t size = 0;
  uint64_t hash = kFnvStart;

  // Hashes the file unless another thread took the work already.
  void Run() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (taken) return;
      taken = true;
    }
    uint64_t s = 0;
    uint64_t h = kFnvStart;
    const int r = HashOpenFile(*file, &s, &h);
    (void)file->Close();  // read only
    std::lock_guard<std::mutex> lock(mutex);
    rc = r;
    size = s;
    hash = h;
    finished = true;
    done.notify_all();
  }
};

FileHashAhead::~FileHashAhead() = default;  // a job still running keeps its own share

void FileHashAhead::Start(const std::string& path) {
  work_.reset();
  auto work = std::make_shared<Work>();
  if (Os().files().Open(path, OpenMode::kRead, &work->file) != kDosOk) return;
  work_ = work;
  host::SharedPool().Schedule([work] { work->Run(); });
}

int FileHashAhead::Take(const std::string& path, uint64_t* size, uint64_t* hash) {
  std::shared_ptr<Work> work = std::move(work_);
  if (!work) return HashFile(path, size, hash);
  work->Run();  // nothing when the pool's thread has it
  std::unique_lock<std::mutex> lock(work->mutex);
  work->done.wait(lock, [&work] { return work->finished; });
  *size = work->size;
  *hash = work->hash;
  return work->rc;
}

}  // namespace vorlix
