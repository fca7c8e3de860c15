// Writing, reading and removing commit records.
#include "durable/commit_record.h"
#include "durable/file_hash.h"

#include <memory>

#include "platform/platform.h"

namespace vorlix {

namespace {

const char kTrailer[] = "END";
constexpr int kBadParameter = 87;  // DOS "invalid parameter"
constexpr size_t kBlock = 64 * 1024;

bool FieldWritable(std::string_view field) {
  if (field.size() > kCommitFieldMax) return false;
  return field.find_first_of("\t\r\n") == std::string_view::npos;
}

std::string Joined(const CommitLine& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (i > 0) text += '\t';
    text += line[i];
  }
  text += '\n';
  return text;
}

CommitLine Split(const std::string& text) {
  CommitLine line;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    line.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return line;
    start = tab + 1;
  }
}

// Writes and syncs the file; it is removed again when anything fails.
int WriteWhole(const std::string& path, const CommitRecord& record) {
  std::unique_ptr<ByteFile> file;
  int rc = Os().files().Open(path, OpenMode::kCreate, &file);
  if (rc != kDosOk) return rc;
  uint64_t hash = kFnvStart;
  std::string pending;
  auto put = [&](const std::string& text) {
    hash = Fnv1a(text.data(), text.size(), hash);
    pending += text;
    if (pending.size() < kBlock || rc != kDosOk) return;
    rc = file->Write(pending.data(), pending.size());
    pending.clear();
  };
  put(record.kind + "\n");
  for (const CommitLine& line : record.lines) put(Joined(line));
  pending += std::string(kTrailer) + "\t" + HexField(record.lines.size()) + "\t" + HexField(hash) + "\n";
  if (rc == kDosOk) rc = file->Write(pending.data(), pending.size());
  if (rc == kDosOk) rc = file->Sync();
  const int closed = file->Close();
  if (rc == kDosOk) rc = closed;
  if (rc != kDosOk) (void)Os().files().Remove(path);  // no half record is left
  return rc;
}

std::string DirectoryOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace

std::string CommitRecordPath(const std::string& programDirectory, const std::string& name) {
  return programDirectory + name;
}

int WriteCommitRecord(const std::string& path, const CommitRecord& record) {
  if (!FieldWritable(record.kind)) return kBadParameter;
  for (const CommitLine& line : record.lines) {
    for (const std::string& field : line) {
      if (!FieldWritable(field)) return kBadParameter;
    }
  }
  CommitRecordWriter writer;
  writer.Begin(path, record.kind);
  for (const CommitLine& line : record.lines) writer.Add(line);
  return writer.Finish();
}

CommitRecordWriter::~CommitRecordWriter() {
  if (file_) (void)file_->Close();
  if (open_) (void)Os().files().Remove(path_ + "$");  // no half record is left
}

void CommitRecordWriter::Begin(const std::string& path, const std::string& kind) {
  path_ = path;
  hash_ = kFnvStart;
  lines_ = 0;
  pending_.clear();
  rc_ = FieldWritable(kind) ? int{kDosOk} : kBadParameter;
  if (rc_ != kDosOk) return;
  // Whole under a second name first: the record's own name only ever names
  // a whole record.
  const std::string staged = path + "$";
  (void)Os().files().Remove(staged);  // a half one of a killed run
  rc_ = Os().files().Open(staged, OpenMode::kCreate, &file_);
  if (rc_ != kDosOk) return;
  open_ = true;
  pending_ = kind;
  pending_ += '\n';
}

bool CommitRecordWriter::Field(std::string_view field, bool first) {
  if (!FieldWritable(field)) {
    rc_ = kBadParameter;
    return false;
  }
  if (!first) pending_ += '\t';
  pending_.append(field);
  return true;
}

void CommitRecordWriter::Add(std::initializer_list<std::string_view> fields) {
  if (rc_ != kDosOk) return;
  bool first = true;
  for (std::string_view field : fields) {
    if (!Field(field, first)) return;
    first = false;
  }
  pending_ += '\n';
  ++lines_;
  if (pending_.size() >= kBlock) Flush(false);
}

void CommitRecordWriter::Add(const CommitLine& line) {
  if (rc_ != kDosOk) return;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!Field(line[i], i == 0)) return;
  }
  pending_ += '\n';
  ++lines_;
  if (pending_.size() >= kBlock) Flush(false);
}

// Hands the pending bytes to the file; all of them are under the hash but
// the last line's.
void CommitRecordWriter::Flush(bool last) {
  if (!last) hash_ = Fnv1a(pending_.data(), pending_.size(), hash_);
  if (rc_ == kDosOk) rc_ = file_->Write(pending_.data(), pending_.size());
  pending_.clear();
}

int CommitRecordWriter::Finish() {
  if (rc_ == kDosOk) {
    hash_ = Fnv1a(pending_.data(), pending_.size(), hash_);
    pending_ += std::string(kTrailer) + "\t" + HexField(lines_) + "\t" + HexField(hash_) + "\n";
    Flush(true);
  }
  if (rc_ == kDosOk) rc_ = file_->Sync();
  if (file_) {
    const int closed = file_->Close();
    file_.reset();
    if (rc_ == kDosOk) rc_ = closed;
  }
  if (rc_ != kDosOk) return rc_;  // the destructor removes the second name
  const std::string staged = path_ + "$";
  rc_ = Os().files().Rename(staged, path_);
  if (rc_ != kDosOk) return rc_;  // the rename error is what is told
  open_ = false;
  rc_ = Os().files().SyncDirectory(DirectoryOf(path_));
  // Not durable: taken back, so that nothing relies on it.
  if (rc_ != kDosOk) (void)Os().files().Remove(path_);
  return rc_;
}

CommitRecordRead ReadCommitRecord(const std::string& path, CommitRecord* record, int* error) {
  *record = CommitRecord{};
  *error = kDosOk;
  std::unique_ptr<ByteFile> file;
  int rc = Os().files().Open(path, OpenMode::kRead, &file);
  if (rc == kDosFileNotFound || rc == kDosPathNotFound) return CommitRecordRead::kNone;
  if (rc != kDosOk) {
    *error = rc;
    return CommitRecordRead::kError;
  }
  uint64_t size = 0;
  rc = file->Size(&size);
  if (rc == kDosOk && size > kCommitRecordMax) {
    (void)file->Close();  // read only
    return CommitRecordRead::kDamaged;
  }
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (rc == kDosOk && got < text.size()) {
    size_t n = 0;
    rc = file->Read(text.data() + got, text.size() - got, &n);
    if (n == 0) break;
    got += n;
  }
  (void)file->Close();  // read only
  if (rc != kDosOk) {
    *error = rc;
    return CommitRecordRead::kError;
  }
  text.resize(got);

  // The trailer: the last line, over the hash of everything before it.
  if (text.empty() || text.back() != '\n') return CommitRecordRead::kDamaged;
  const size_t lastStart = text.rfind('\n', text.size() - 2);
  if (lastStart == std::string::npos) return CommitRecordRead::kDamaged;
  const CommitLine trailer = Split(text.substr(lastStart + 1, text.size() - lastStart - 2));
  uint64_t count = 0;
  uint64_t hash = 0;
  if (trailer.size() != 3 || trailer[0] != kTrailer || !ReadHexField(trailer[1], &count) ||
      !ReadHexField(trailer[2], &hash)) {
    return CommitRecordRead::kDamaged;
  }
  const std::string body = text.substr(0, lastStart + 1);
  if (Fnv1a(body.data(), body.size()) != hash) return CommitRecordRead::kDamaged;
  size_t start = 0;
  size_t end = body.find('\n');
  record->kind = body.substr(0, end);
  start = end + 1;
  while (start < body.size()) {
    end = body.find('\n', start);
    record->lines.push_back(Split(body.substr(start, end - start)));
    start = end + 1;
  }
  if (count != record->lines.size()) return CommitRecordRead::kDamaged;
  return CommitRecordRead::kRead;
}

int ReplaceCommitRecord(const std::string& path, const CommitRecord& record) {
  if (!FieldWritable(record.kind)) return kBadParameter;
  for (const CommitLine& line : record.lines) {
    for (const std::string& field : line) {
      if (!FieldWritable(field)) return kBadParameter;
    }
  }
  const std::string staged = path + "$";
  // Without the record, a second name is the whole new one of a run that
  // stopped: it takes its place before it is overwritten.
  (void)Os().files().Rename(staged, path);  // nothing to do when the record is there
  (void)Os().files().Remove(staged);  // a half one of a run that stopped
  int rc = WriteWhole(staged, record);
  if (rc != kDosOk) return rc;
  rc = Os().files().Remove(path);
  if (rc != kDosOk && rc != kDosFileNotFound) return rc;
  rc = Os().files().Rename(staged, path);
  if (rc != kDosOk) return rc;
  return Os().files().SyncDirectory(DirectoryOf(path));
}

CommitRecordRead ReadReplacedRecord(const std::string& path, CommitRecord* record, int* error) {
  CommitRecordRead read = ReadCommitRecord(path, record, error);
  if (read != CommitRecordRead::kNone) return read;
  // Only the new one is there: it was whole before the old one went.
  read = ReadCommitRecord(path + "$", record, error);
  return read == CommitRecordRead::kRead ? read : CommitRecordRead::kNone;
}

int RemoveCommitRecord(const std::string& path) { return Os().files().Remove(path); }

int SetAsideCommitRecord(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string bad = (dot == std::string::npos ? path : path.substr(0, dot)) + ".bad";
  (void)Os().files().Remove(bad);  // an older damaged one gives way
  return Os().files().Rename(path, bad);
}

uint64_t Fnv1a(const void* data, size_t n, uint64_t hash) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

int HashFile(const std::string& path, uint64_t* size, uint64_t* hash) {
  *size = 0;
  *hash = kFnvStart;
  std::unique_ptr<ByteFile> file;
  int rc = Os().files().Open(path, OpenMode::kRead, &file);
  if (rc != kDosOk) return rc;
  rc = HashOpenFile(*file, size, hash);
  (void)file->Close();  // read only
  return rc;
}

std::string HexField(uint64_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

bool ReadHexField(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return false;
    v = v * 16 + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

}  // namespace vorlix
