// The platform in use, the defaults of the file system and text files on
// ByteFile.
#include "platform/platform.h"

#include <cstring>
#include <utility>

#include "platform/backend.h"
#include "platform/host_tables.h"

namespace vorlix {

namespace {

constexpr size_t kTextBufferSize = 65536;
constexpr char kEndOfFile = 26;  // ^Z

struct PlatformState {
  Platform* installed = nullptr;
};
PlatformState& CurrentPlatform() {
  static PlatformState state;
  return state;
}

// A scan opens thousands of small message files one after the other: the
// buffer of a reader closed at its end serves the next reader, so it is not
// allocated and zero-filled again for every file.
std::vector<char>& SpareTextBuffer() {
  static std::vector<char> spare;
  return spare;
}

}  // namespace

Platform& Os() {
  Platform* p = CurrentPlatform().installed;
  return p != nullptr ? *p : BackendPlatform();
}

void SetPlatform(Platform* platform) { CurrentPlatform().installed = platform; }

void FileSystem::SyncLater(const std::string& path, uint64_t ticket) {
  std::unique_ptr<ByteFile> file;
  DosError rc = Open(path, OpenMode::kRead, &file);
  if (rc == kDosOk) {
    rc = file->Sync();
    const DosError closed = file->Close();
    if (rc == kDosOk) rc = closed;
  }
  if (rc != kDosOk) syncFailures_.push_back(SyncFailure{ticket, rc});
}

std::vector<SyncFailure> FileSystem::FinishSyncs() {
  std::vector<SyncFailure> failures;
  failures.swap(syncFailures_);
  return failures;
}

DosError FileSystem::StageNewFile(StagedFile file) {
  StageFailure failure;
  std::unique_ptr<ByteFile> out;
  failure.error = Open(file.path, OpenMode::kCreateNew, &out);
  if (failure.error == kDosOk) {
    failure.created = true;
    failure.error = out->Write(file.bytes.data(), file.bytes.size());
    const DosError closed = out->Close();
    if (failure.error == kDosOk) failure.error = closed;
    // Half a file is no file: its name is given to nothing.
    if (failure.error != kDosOk) (void)Remove(file.path);
  }
  if (failure.error == kDosOk) {
    failure.attributesError = SetAttributes(file.path, file.attributes);
    SyncLater(file.path, file.ticket);
    if (failure.attributesError == kDosOk) return kDosOk;
  }
  failure.ticket = file.ticket;
  failure.path = std::move(file.path);
  failure.bytes = std::move(file.bytes);
  const DosError error = failure.error;
  stageFailures_.push_back(std::move(failure));
  return error == kDosFileExists ? kDosOk : error;
}

std::vector<StageFailure> FileSystem::JoinStaged() {
  std::vector<StageFailure> failures;
  failures.swap(stageFailures_);
  return failures;
}

std::vector<DosError> FileSystem::SyncDirectories(const std::vector<std::string>& paths) {
  std::vector<DosError> results;
  results.reserve(paths.size());
  for (const std::string& path : paths) results.push_back(SyncDirectory(path));
  return results;
}

std::vector<DosError> FileSystem::SetAttributesOfAll(const std::vector<AttributeChange>& changes) {
  std::vector<DosError> results;
  results.reserve(changes.size());
  for (const AttributeChange& c : changes) results.push_back(SetAttributes(c.path, c.attributes));
  return results;
}

void FileSystem::ReadAhead(std::vector<std::string> /*paths*/, AheadList /*list*/) {}
void FileSystem::ListAhead(std::vector<ListingRequest> /*searches*/, AheadList /*list*/) {}
bool FileSystem::ReadWhole(const std::string& /*path*/, size_t /*most*/, std::string* /*bytes*/) { return false; }
bool FileSystem::ListWhole(const ListingRequest& /*search*/, size_t /*mostEntries*/,
                           std::vector<FoundFile>* /*found*/) {
  return false;
}

CaseMapTable IdentityCaseMap() {
  CaseMapTable table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(128 + i);
  return table;
}

bool DosUpperCaseTable(uint16_t codePage, uint8_t table[128]) { return host::UpperCaseTable(codePage, table); }

TextReader::TextReader(std::unique_ptr<ByteFile> file) : file_(std::move(file)) {}

bool TextReader::Fill(int* error) {
  if (eof_ || !file_) return false;
  if (buffer_.size() != kTextBufferSize) {
    std::vector<char>& spare = SpareTextBuffer();
    if (spare.size() == kTextBufferSize) {
      buffer_.swap(spare);
    } else {
      buffer_.resize(kTextBufferSize);
    }
  }
  size_t got = 0;
  const DosError rc = file_->Read(buffer_.data(), buffer_.size(), &got);
  pos_ = 0;
  end_ = got;
  if (rc != kDosOk) {
    if (error != nullptr) *error = kDosReadFault;
    eof_ = true;
    end_ = 0;
    return false;
  }
  if (got < buffer_.size()) eof_ = true;
  return got > 0;
}

bool TextReader::ReadLine(std::string* line, int* error) {
  line->clear();
  int failure = kDosOk;
  bool any = false;
  bool ended = false;
  while (!ended) {
    if (pos_ == end_ && !Fill(&failure)) break;
    // The first CR, LF or ^Z: three memchr passes, each over no more than the line.
    const char* from = buffer_.data() + pos_;
    size_t length = end_ - pos_;
    for (char c : {'\r', '\n', kEndOfFile}) {
      const void* hit = std::memchr(from, c, length);
      if (hit != nullptr) length = static_cast<size_t>(static_cast<const char*>(hit) - from);
    }
    size_t stop = pos_ + length;
    line->append(buffer_.data() + pos_, stop - pos_);
    any = any || stop > pos_;
    pos_ = stop;
    if (pos_ == end_) continue;
    char c = buffer_[pos_];
    if (c == kEndOfFile) {
      // Nothing after ^Z is read, not even by a later call.
      eof_ = true;
      end_ = pos_;
      break;
    }
    ++pos_;
    if (c == '\r') {
      if (pos_ == end_) Fill(&failure);
      if (pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
    }
    any = true;
    ended = true;
  }
  if (error != nullptr) *error = failure;
  return failure == kDosOk && any;
}

DosError TextReader::Close() {
  if (!file_) return kDosOk;
  const DosError rc = file_->Close();
  file_.reset();
  // Only a buffer with nothing left to read is handed on: once closed, such a
  // reader reads nothing more anyway.
  std::vector<char>& spare = SpareTextBuffer();
  if (pos_ == end_ && buffer_.size() == kTextBufferSize && spare.empty()) {
    buffer_.swap(spare);
    pos_ = end_ = 0;
  }
  return rc;
}

DosError OpenTextRead(const std::string& path, std::unique_ptr<TextReader>* reader) {
  reader->reset();
  std::unique_ptr<ByteFile> file;
  const DosError rc = Os().files().Open(path, OpenMode::kRead, &file);
  if (rc != kDosOk) return rc;
  *reader = std::make_unique<TextReader>(std::move(file));
  return kDosOk;
}

DosError WriteTextLine(ByteFile& file, const std::string& line) {
  std::string bytes = line;
  bytes += "\r\n";
  return file.Write(bytes.data(), bytes.size());
}

}  // namespace vorlix
