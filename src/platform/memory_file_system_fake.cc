// The in-memory file system of the tests: a tree of nodes, one lock for all
// of it (work ahead reads from other threads), and the same answers the POSIX
// backend gives, which the contract test holds both to.
#include "platform/memory_file_system_fake.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host.h"
#include "platform/read_ahead.h"

namespace vorlix::testing {

struct MemoryFileSystem::Node {
  bool directory = false;
  bool readOnly = false;
  bool archive = false;
  uint32_t dosDateTime = 0;
  std::string bytes;
  std::map<std::string, std::shared_ptr<Node>> entries;  // by exact spelling, so in byte order
};

struct MemoryFileSystem::Resolved {
  std::shared_ptr<Node> node;  // null: missing
  Node* parent = nullptr;      // null: the directory it would be in is missing
  std::string name;            // the last component: its spelling, or as given
  std::string hostPath;
};

namespace {

using Node = MemoryFileSystem::Node;

std::vector<std::string> HostComponents(const std::string& hostPath) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t i = 0; i <= hostPath.size(); ++i) {
    if (i == hostPath.size() || hostPath[i] == '/') {
      if (i > from) parts.emplace_back(hostPath, from, i - from);
      from = i + 1;
    }
  }
  return parts;
}

// The entry `name` of `dir`: its exact spelling, else the smallest spelling
// that folds as it does.
std::shared_ptr<Node> Child(const Node& dir, const std::string& name, bool exactOnly, std::string* spelling) {
  auto exact = dir.entries.find(name);
  if (exact != dir.entries.end()) {
    *spelling = name;
    return exact->second;
  }
  if (exactOnly) return nullptr;
  const std::string folded = host::FoldName(name);
  for (const auto& [entry, node] : dir.entries) {
    if (host::FoldName(entry) == folded) {
      *spelling = entry;
      return node;
    }
  }
  return nullptr;
}

uint8_t AttributesOf(const Node& node, const std::string& name) {
  uint8_t a = 0;
  if (node.readOnly) a |= kAttrReadOnly;
  if (node.directory) a |= kAttrDirectory;
  if (!node.directory && node.archive) a |= kAttrArchive;
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  return a;
}

class MemoryByteFile : public host::InMemoryFile {
 public:
  MemoryByteFile(std::shared_ptr<Node> node, std::shared_ptr<std::mutex> mutex, OpenMode mode, const uint32_t* clock)
      : node_(std::move(node)), mutex_(std::move(mutex)), mode_(mode), clock_(clock) {}
  DosError Read(void* data, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    *got = 0;
    if (closed_) return kDosInvalidHandle;
    if (mode_ == OpenMode::kAppend) return kDosReadFault;  // opened for writing only
    *got = host::ReadFromBytes(node_->bytes, &offset_, data, n);
    return kDosOk;
  }
  DosError Write(const void* data, size_t n) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (closed_) return kDosInvalidHandle;
    if (mode_ == OpenMode::kRead) return kDosWriteFault;
    std::string& bytes = node_->bytes;
    if (mode_ == OpenMode::kAppend) offset_ = bytes.size();
    if (bytes.size() < offset_ + n) bytes.resize(offset_ + n, '\0');
    std::memcpy(bytes.data() + offset_, data, n);
    offset_ += n;
    node_->dosDateTime = *clock_;
    return kDosOk;
  }
  DosError Size(uint64_t* size) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (closed_) return kDosInvalidHandle;
    *size = node_->bytes.size();
    return kDosOk;
  }
  DosError Sync() override { return closed_ ? kDosInvalidHandle : kDosOk; }

 private:
  std::shared_ptr<Node> node_;
  std::shared_ptr<std::mutex> mutex_;
  OpenMode mode_;
  const uint32_t* clock_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(host::PathContext context)
    : context_(std::move(context)),
      root_(std::make_shared<Node>()),
      clock_(PackDosDateTime(DateTime{1994, 12, 21, 16, 3, 58})),
      mutex_(std::make_shared<std::mutex>()) {
  root_->directory = true;
}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::Tick() {
  std::lock_guard<std::mutex> lock(*mutex_);
  // Two seconds, the step of a DOS time; a minute on at 58 seconds.
  if ((clock_ & 0x1F) < 29) {
    ++clock_;
  } else {
    clock_ = (clock_ & ~0x1Fu) + (1u << 5);
  }
}

uint32_t MemoryFileSystem::now() const {
  std::lock_guard<std::mutex> lock(*mutex_);
  return clock_;
}

DosError MemoryFileSystem::Resolve(const std::string& path, bool exactOnly, Resolved* out) const {
  *out = Resolved{};
  std::string base;
  std::vector<std::string> parts;
  const DosError rc = host::SplitDosPath(path, context_, &base, &parts);
  if (rc != kDosOk) return rc;
  // "." and ".." as a host without links takes them.
  std::vector<std::string> all;
  std::vector<std::string> given = HostComponents(base);
  given.insert(given.end(), parts.begin(), parts.end());
  for (std::string& part : given) {
    if (part == ".") continue;
    if (part == "..") {
      if (!all.empty()) all.pop_back();
      continue;
    }
    all.push_back(std::move(part));
  }
  if (all.empty()) {
    out->node = root_;
    out->hostPath = "/";
    return kDosOk;
  }
  Node* dir = root_.get();
  for (size_t i = 0; i < all.size(); ++i) {
    std::string spelling = all[i];
    std::shared_ptr<Node> child = Child(*dir, all[i], exactOnly, &spelling);
    out->hostPath += "/" + spelling;
    if (i + 1 == all.size()) {
      out->parent = dir;
      out->node = std::move(child);
      out->name = spelling;
      break;
    }
    if (child == nullptr || !child->directory) {
      for (size_t j = i + 1; j < all.size(); ++j) out->hostPath += "/" + all[j];
      out->name = all.back();
      break;  // parent stays null: a directory on the way is missing
    }
    dir = child.get();
  }
  return kDosOk;
}

Node* MemoryFileSystem::NodeAt(const std::string& hostPath, bool create, bool directory) {
  Node* node = root_.get();
  const std::vector<std::string> parts = HostComponents(hostPath);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    auto it = node->entries.find(parts[i]);
    if (it == node->entries.end()) {
      if (!create) return nullptr;
      auto made = std::make_shared<Node>();
      made->directory = !last || directory;
      made->dosDateTime = clock_;
      it = node->entries.emplace(parts[i], std::move(made)).first;
    }
    node = it->second.get();
  }
  return node;
}

const Node* MemoryFileSystem::NodeAt(const std::string& hostPath) const {
  return const_cast<MemoryFileSystem*>(this)->NodeAt(hostPath, false, false);
}

void MemoryFileSystem::WriteFile(const std::string& hostPath, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Node* node = NodeAt(hostPath, true, false);
  node->bytes = bytes;
  node->dosDateTime = clock_;
}

std::string MemoryFileSystem::ReadFile(const std::string& hostPath) const {
  std::lock_guard<std::mutex> lock(*mutex_);
  const Node* node = NodeAt(hostPath);
  return node != nullptr && !node->directory ? node->bytes : std::string();
}

bool MemoryFileSystem::Exists(const std::string& hostPath) const {
  std::lock_guard<std::mutex> lock(*mutex_);
  return NodeAt(hostPath) != nullptr;
}

void MemoryFileSystem::MakeDirectories(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(*mutex_);
  NodeAt(hostPath, true, true);
}

std::vector<std::string> MemoryFileSystem::List(const std::string& hostPath) const {
  std::lock_guard<std::mutex> lock(*mutex_);
  std::vector<std::string> names;
  const Node* node = NodeAt(hostPath);
  if (node == nullptr) return names;
  for (const auto& entry : node->entries) names.push_back(entry.first);
  return names;
}

DosError MemoryFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<ByteFile>* file) {
  std::lock_guard<std::mutex> lock(*mutex_);
  file->reset();
  Resolved r;
  if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew;
  if (r.node == nullptr) {
    if (r.parent == nullptr) return kDosPathNotFound;
    if (!creates) return kDosFileNotFound;
    auto made = std::make_shared<Node>();
    made->dosDateTime = clock_;
    r.node = r.parent->entries.emplace(r.name, std::move(made)).first->second;
    filesCreated.insert(r.hostPath);
  } else if (mode == OpenMode::kCreateNew) {
    return kDosFileExists;
  } else if (r.node->directory) {
    return kDosAccessDenied;
  } else if (mode != OpenMode::kRead && r.node->readOnly) {
    return kDosAccessDenied;
  } else if (mode == OpenMode::kCreate) {
    r.node->bytes.clear();
    r.node->dosDateTime = clock_;
    filesCreated.insert(r.hostPath);
  }
  if (mode == OpenMode::kRead) filesRead.insert(r.hostPath);
  *file = std::make_unique<MemoryByteFile>(r.node, mutex_, mode, &clock_);
  return kDosOk;
}

DosError MemoryFileSystem::FindLocked(const ListingRequest& search, bool exactOnly,
                                      std::vector<FoundFile>* found) const {
  found->clear();
  std::string dir, namePattern;
  if (!host::SplitSearchPattern(search.pattern, &dir, &namePattern)) return kDosFileNotFound;
  Resolved r;
  if (Resolve(dir, exactOnly, &r) != kDosOk || r.node == nullptr || !r.node->directory) return kDosPathNotFound;
  const uint8_t mask = search.directoriesOnly ? search.attributeMask | kAttrDirectory : search.attributeMask;
  const uint8_t kSpecial = kAttrDirectory | kAttrHidden | kAttrSystem;
  for (const auto& [name, node] : r.node->entries) {
    if (!host::MatchPattern(namePattern, name)) continue;
    if (search.directoriesOnly && !node->directory) continue;
    FoundFile f;
    f.name = name;
    f.attributes = AttributesOf(*node, name);
    if ((f.attributes & kSpecial & ~mask) != 0) continue;
    f.size = node->directory ? 0 : node->bytes.size();
    f.dosDateTime = node->dosDateTime;
    found->push_back(std::move(f));
  }
  std::stable_sort(found->begin(), found->end(), [](const FoundFile& a, const FoundFile& b) {
    return host::FoldName(a.name) < host::FoldName(b.name);
  });
  return kDosOk;
}

DosError MemoryFileSystem::Find(const ListingRequest& search, std::vector<FoundFile>* found) {
  std::lock_guard<std::mutex> lock(*mutex_);
  return FindLocked(search, false, found);
}

DosError MemoryFileSystem::GetAttributes(const std::string& path, uint8_t* attributes) {
  std::lock_guard<std::mutex> lock(*mutex_);
  *attributes = 0;
  Resolved r;
  if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
  if (r.node == nullptr) return r.parent != nullptr ? kDosFileNotFound : kDosPathNotFound;
  *attributes = AttributesOf(*r.node, r.name);
  return kDosOk;
}

DosError MemoryFileSystem::SetAttributes(const std::string& path, uint8_t attributes) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved r;
  if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
  if (r.node == nullptr) return r.parent != nullptr ? kDosFileNotFound : kDosPathNotFound;
  r.node->readOnly = (attributes & kAttrReadOnly) != 0;
  if (!r.node->directory) r.node->archive = (attributes & kAttrArchive) != 0;
  return kDosOk;
}

DosError MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved source, target;
  if (const DosError rc = Resolve(from, false, &source); rc != kDosOk) return rc;
  if (source.node == nullptr) return source.parent != nullptr ? kDosFileNotFound : kDosPathNotFound;
  if (const DosError rc = Resolve(to, false, &target); rc != kDosOk) return rc;
  if (target.node != nullptr) return kDosFileExists;
  if (target.parent == nullptr) return kDosPathNotFound;
  std::shared_ptr<Node> node = source.node;
  source.parent->entries.erase(source.name);
  target.parent->entries.emplace(target.name, std::move(node));
  filesRemoved.insert(source.hostPath);
  filesCreated.insert(target.hostPath);
  return kDosOk;
}

DosError MemoryFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved r;
  if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
  if (r.node == nullptr) return r.parent != nullptr ? kDosFileNotFound : kDosPathNotFound;
  if (r.node->directory || r.node->readOnly || r.parent == nullptr) return kDosAccessDenied;
  r.parent->entries.erase(r.name);
  filesRemoved.insert(r.hostPath);
  return kDosOk;
}

DosError MemoryFileSystem::MakeDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved r;
  if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
  if (r.node != nullptr) return kDosFileExists;
  if (r.parent == nullptr) return kDosPathNotFound;
  auto made = std::make_shared<Node>();
  made->directory = true;
  made->dosDateTime = clock_;
  r.parent->entries.emplace(r.name, std::move(made));
  filesCreated.insert(r.hostPath);
  return kDosOk;
}

DosError MemoryFileSystem::SyncDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved r;
  if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
  if (r.node == nullptr) return r.parent != nullptr ? kDosFileNotFound : kDosPathNotFound;
  return kDosOk;
}

std::string MemoryFileSystem::CanonicalPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved r;
  if (Resolve(path, false, &r) != kDosOk) return {};
  return r.hostPath;
}

DosError MemoryFileSystem::TryLockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  {
    std::lock_guard<std::mutex> guard(*mutex_);
    Resolved r;
    if (const DosError rc = Resolve(path, false, &r); rc != kDosOk) return rc;
    if (r.node == nullptr && r.parent == nullptr) return kDosPathNotFound;
    if (r.node != nullptr && r.node->directory) return kDosAccessDenied;
    if (r.node == nullptr) {
      auto made = std::make_shared<Node>();
      made->dosDateTime = clock_;
      r.parent->entries.emplace(r.name, std::move(made));
      filesCreated.insert(r.hostPath);
    }
  }
  *lock = std::make_unique<FileLock>();
  return kDosOk;
}

bool MemoryFileSystem::ReadWhole(const std::string& path, size_t most, std::string* bytes) {
  std::lock_guard<std::mutex> lock(*mutex_);
  Resolved r;
  if (Resolve(path, true, &r) != kDosOk || r.node == nullptr || r.node->directory) return false;
  if (r.node->bytes.size() > most) return false;
  *bytes = r.node->bytes;
  return true;
}

bool MemoryFileSystem::ListWhole(const ListingRequest& search, size_t mostEntries, std::vector<FoundFile>* found) {
  std::lock_guard<std::mutex> lock(*mutex_);
  if (FindLocked(search, true, found) != kDosOk) return false;
  if (mostEntries != 0 && found->size() > mostEntries) {
    found->clear();
    return false;
  }
  return true;
}

}  // namespace vorlix::testing
