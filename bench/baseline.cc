// vorlix-baseline: what a toss or a scan cannot avoid, as a yardstick for the
// gateway's throughput on the same installation.
//
//   vorlix-baseline toss DIR SIZES
//     Reads every DIR/in/*.pkt once and writes one file per message into the
//     directory the gateway files it in (bench.map: area tag or recipient),
//     with the durability of the toss: per packet all files written, all
//     synced, renamed to their final names, their directories synced, the
//     packet deleted and the inbound directory synced. SIZES lists, per
//     directory, how many files the toss wrote there and their total size;
//     the baseline writes the same count and bytes.
//
//   vorlix-baseline toss DIR SIZES overlap
//     The same, with the syncs done as the toss does them: each file is
//     handed to 8 sync threads once written, so the disk syncs while the
//     next files are written; the renames wait for all of them.
//
//   vorlix-baseline toss DIR SIZES floor
//     The least any durable toss can do, the reference of the benchmark
//     table: per packet all files written under temporary names, one syncfs,
//     the renames, one more syncfs, the packet deleted.
//
//   vorlix-baseline scan DIR BYTES [mark]
//     Reads every noticeboard message whose archive bit (owner execute) is
//     set, in bench.map's area order, and writes one packet of BYTES bytes
//     into DIR/out: synced, renamed into place, directory synced. With
//     "mark", each message sent gets its archive bit cleared.
//
//   vorlix-baseline scan DIR BYTES floor
//     The scan's floor: the same reading and packet, written under a
//     temporary name, one syncfs, renamed, every message's archive bit
//     cleared, one more syncfs for the name and the marks.
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_files.h"

namespace vorlix::bench {
namespace {

struct Map {
  std::vector<std::pair<std::string, std::string>> areas;  // tag, directory, in table order
  std::unordered_map<std::string, std::string> byTag;
  std::unordered_map<std::string, std::string> byName;  // upper case, spaces removed
};

Map ReadMap() {
  Map map;
  std::ifstream in("bench.map");
  if (!in) Die("open bench.map");
  std::string kind, key, dir;
  while (std::getline(in, kind, '\t') && std::getline(in, key, '\t') && std::getline(in, dir)) {
    if (kind == "area") {
      map.areas.emplace_back(key, dir);
      map.byTag[key] = dir;
    } else {
      key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
      map.byName[key] = dir;
    }
  }
  if (map.areas.empty()) Die("bench.map lists no area");
  return map;
}

struct Budget {
  uint64_t count = 0;  // files the toss wrote in the directory
  uint64_t bytes = 0;  // their total size
  uint64_t used = 0;   // files the baseline wrote so far
};

std::map<std::string, Budget> ReadSizes(const std::string& path) {
  std::map<std::string, Budget> sizes;
  std::ifstream in(path);
  if (!in) Die("open " + path);
  std::string dir;
  Budget b;
  while (in >> dir >> b.count >> b.bytes) sizes[dir] = b;
  return sizes;
}

// The size of the next file in `dir`: the toss's bytes spread evenly.
size_t NextSize(std::map<std::string, Budget>& sizes, const std::string& dir, size_t fallback) {
  auto it = sizes.find(dir);
  if (it == sizes.end() || it->second.count == 0) return fallback;
  Budget& b = it->second;
  uint64_t size = b.bytes / b.count + (b.used < b.bytes % b.count ? 1 : 0);
  ++b.used;
  return static_cast<size_t>(size);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Name(const char* prefix, uint64_t n, const char* extension) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%07llX%s", prefix, static_cast<unsigned long long>(n & 0xFFFFFFF), extension);
  return text;
}

struct Written {
  std::string dir;
  std::string temporary;
  std::string final;
};

// Writes `size` bytes made of the body (repeated) to a new file in one write,
// as the toss writes a message file.
void WriteMessage(const std::string& path, std::string_view body, size_t size, std::string& scratch) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Die("create " + path);
  scratch.clear();
  if (body.empty()) body = " ";
  while (scratch.size() < size) scratch.append(body.substr(0, size - scratch.size()));
  WriteAll(fd, scratch.data(), scratch.size(), path);
  if (close(fd) != 0) Die("close " + path);
}

// Syncs files on a few threads while the caller writes the next ones.
class Syncer {
 public:
  explicit Syncer(bool on) {
    if (!on) return;
    for (int i = 0; i < 8; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Syncer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  bool on() const { return !threads_.empty(); }
  void Add(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < 256; });
    queue_.push_back(path);
    lock.unlock();
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      std::string path = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      changed_.notify_all();
      SyncPath(path);
      lock.lock();
      --busy_;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  int busy_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// syncfs of the file system that holds the current directory.
void SyncFileSystem() {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Die("open .");
  if (syncfs(fd) != 0) Die("syncfs");
  close(fd);
}

enum class Mode { kPerFile, kOverlap, kFloor };

uint64_t TossPacket(const std::string& packet, const Map& map, std::map<std::string, Budget>& sizes,
                    uint64_t* serial, Syncer& syncer, Mode mode) {
  int fd = open(packet.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("open " + packet);
  struct stat st {};
  if (fstat(fd, &st) != 0) Die("stat " + packet);
  size_t length = static_cast<size_t>(st.st_size);
  const char* data = nullptr;
  if (length > 0) {
    void* m = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) Die("mmap " + packet);
    madvise(m, length, MADV_SEQUENTIAL);
    data = static_cast<const char*>(m);
  }

  std::vector<Written> written;
  std::string scratch;
  size_t pos = 58;
  while (pos + 34 <= length) {
    unsigned type = static_cast<unsigned char>(data[pos]) | static_cast<unsigned char>(data[pos + 1]) << 8;
    pos += 34;
    if (type == 0) break;
    if (type != 2) continue;
    const char* texts[3];
    for (const char*& t : texts) {
      t = data + pos;
      const void* nul = std::memchr(data + pos, 0, length - pos);
      if (nul == nullptr) Die("packet ends in a text: " + packet);
      pos = static_cast<size_t>(static_cast<const char*>(nul) - data) + 1;
    }
    const char* body = data + pos;
    const void* nul = std::memchr(body, 0, length - pos);
    if (nul == nullptr) Die("packet ends in a body: " + packet);
    size_t bodySize = static_cast<size_t>(static_cast<const char*>(nul) - body);
    pos += bodySize + 1;

    std::string_view text(body, bodySize);
    const std::string* dir = nullptr;
    bool echo = text.substr(0, 5) == "AREA:";
    if (echo) {
      std::string_view tag = text.substr(5, text.find('\r') - 5);
      auto it = map.byTag.find(std::string(tag));
      dir = it != map.byTag.end() ? &it->second : &map.areas.front().second;
    } else {
      std::string name = Upper(texts[0]);
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      auto it = map.byName.find(name);
      if (it == map.byName.end()) Die("no recipient " + name);
      dir = &it->second;
    }
    uint64_t n = (*serial)++;
    Written w{*dir, *dir + "/" + Name("Z", n, ".tmp"), *dir + "/" + Name("Z", n, echo ? ".cnb" : ".cnm")};
    WriteMessage(w.temporary, text, NextSize(sizes, *dir, bodySize + 400), scratch);
    if (syncer.on()) syncer.Add(w.temporary);
    written.push_back(std::move(w));
  }
  if (data != nullptr) munmap(const_cast<char*>(data), length);
  close(fd);

  if (mode == Mode::kFloor) {
    SyncFileSystem();
    for (const Written& w : written) {
      if (rename(w.temporary.c_str(), w.final.c_str()) != 0) Die("rename " + w.temporary);
    }
    SyncFileSystem();
    if (unlink(packet.c_str()) != 0) Die("unlink " + packet);
    return written.size();
  }
  std::vector<std::string> dirs;
  if (syncer.on()) {
    syncer.Wait();
  } else {
    for (const Written& w : written) SyncPath(w.temporary);
  }
  for (const Written& w : written) {
    if (rename(w.temporary.c_str(), w.final.c_str()) != 0) Die("rename " + w.temporary);
    dirs.push_back(w.dir);
  }
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  for (const std::string& d : dirs) SyncPath(d);
  if (unlink(packet.c_str()) != 0) Die("unlink " + packet);
  SyncPath("in");
  return written.size();
}

int Toss(const std::string& sizesPath, Mode mode) {
  Map map = ReadMap();
  std::map<std::string, Budget> sizes = ReadSizes(sizesPath);
  std::vector<std::string> packets = ListFiles("in", ".pkt");
  std::sort(packets.begin(), packets.end());
  uint64_t serial = 0, messages = 0;
  Syncer syncer(mode == Mode::kOverlap);
  for (const std::string& p : packets) messages += TossPacket("in/" + p, map, sizes, &serial, syncer, mode);
  std::printf("baseline toss: %llu messages\n", static_cast<unsigned long long>(messages));
  return 0;
}

int Scan(uint64_t bytes, bool mark, bool floor) {
  Map map = ReadMap();
  const std::string temporary = "out/ZBASELIN.tmp";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) Die("create " + temporary);
  std::vector<char> pending;
  pending.reserve(1 << 16);
  uint64_t total = 0, messages = 0;
  std::vector<char> file;
  std::vector<std::pair<std::string, mode_t>> marks;  // of the floor: after the packet is durable
  for (const auto& [tag, dir] : map.areas) {
    std::vector<std::string> names = ListFiles(dir, ".cnb");
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string path = dir + "/" + name;
      struct stat st {};
      if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXUSR) == 0) continue;
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) Die("open " + path);
      file.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (got < file.size()) {
        ssize_t n = read(fd, file.data() + got, file.size() - got);
        if (n <= 0) Die("read " + path);
        got += static_cast<size_t>(n);
      }
      close(fd);
      pending.insert(pending.end(), file.begin(), file.end());
      if (pending.size() > 64000) {
        WriteAll(out, pending.data(), pending.size(), temporary);
        total += pending.size();
        pending.clear();
      }
      if (floor) {
        marks.emplace_back(std::move(path), st.st_mode & ~S_IXUSR);
      } else if (mark && chmod(path.c_str(), st.st_mode & ~S_IXUSR) != 0) {
        Die("chmod " + path);
      }
      ++messages;
    }
  }
  WriteAll(out, pending.data(), pending.size(), temporary);
  total += pending.size();
  // The packet the gateway wrote has its own size; match it.
  if (total < bytes) {
    std::vector<char> zeros(static_cast<size_t>(bytes - total), 0);
    WriteAll(out, zeros.data(), zeros.size(), temporary);
  } else if (ftruncate(out, static_cast<off_t>(bytes)) != 0) {
    Die("truncate " + temporary);
  }
  if (floor) {
    if (close(out) != 0) Die("close " + temporary);
    SyncFileSystem();
    if (rename(temporary.c_str(), "out/ZBASELIN.pkt") != 0) Die("rename " + temporary);
    for (const auto& [path, bits] : marks) {
      if (chmod(path.c_str(), bits) != 0) Die("chmod " + path);
    }
    SyncFileSystem();
    std::printf("baseline scan: %llu messages\n", static_cast<unsigned long long>(messages));
    return 0;
  }
  if (fsync(out) != 0) Die("fsync " + temporary);
  if (close(out) != 0) Die("close " + temporary);
  if (rename(temporary.c_str(), "out/ZBASELIN.pkt") != 0) Die("rename " + temporary);
  SyncPath("out");
  std::printf("baseline scan: %llu messages\n", static_cast<unsigned long long>(messages));
  return 0;
}

}  // namespace
}  // namespace vorlix::bench

int main(int argc, char** argv) {
  using namespace vorlix::bench;
  if (argc >= 4 && chdir(argv[2]) != 0) Die(std::string("chdir ") + argv[2]);
  std::string job = argc >= 2 ? argv[1] : "";
  const std::string how = argc == 5 ? argv[4] : "";
  if (job == "toss" && (argc == 4 || argc == 5)) {
    return Toss(argv[3], how == "overlap" ? Mode::kOverlap : how == "floor" ? Mode::kFloor : Mode::kPerFile);
  }
  if (job == "scan" && (argc == 4 || argc == 5)) {
    return Scan(std::strtoull(argv[3], nullptr, 10), how == "mark", how == "floor");
  }
  std::fprintf(stderr, "usage: vorlix-baseline toss DIR SIZES [overlap|floor] | scan DIR BYTES [mark|floor]\n");
  return 2;
}
