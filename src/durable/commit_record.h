// Commit records: the steps that finish one packet's work, made durable
// before the first of them is taken. Work is staged under temporary names;
// once the record is on disk the work is decided, and a run that finds a
// record (the previous one was killed or lost its power) takes its steps
// again before anything else. Every step is one that may be taken twice
// (a rename of a temporary file that is still there, a removal, an attribute
// set), so a record is rolled forward however far its run got.
//
// A record is a text of lines of tab-separated fields between a first line
// naming the record's kind and a last line holding the number of lines and a
// hash of all bytes before it: a record that lacks it is no record. It is
// written under a second name and renamed into place, so a record is whole or
// not there at all.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace vorlix {

// The longest field a record holds (paths are far shorter).
inline constexpr size_t kCommitFieldMax = 1024;
// A record is read whole: one far larger is damaged, not a packet's steps.
inline constexpr uint64_t kCommitRecordMax = 256ull * 1024 * 1024;

using CommitLine = std::vector<std::string>;

struct CommitRecord {
  std::string kind;  // the record's first line: which job's steps it holds
  std::vector<CommitLine> lines;
};

// The record of a job in the program directory (never where Pegasus Mail or
// a mailer looks): "vorlixt.rec" for the toss, "vorlixs.rec" for the scan.
std::string CommitRecordPath(const std::string& programDirectory, const std::string& name);

// Writes `record` to `path` and makes it durable (the file, then its
// directory). kDosOk, or the error: then no record is there. A field with a
// tab, CR or LF, or longer than kCommitFieldMax, cannot be written (error 87).
int WriteCommitRecord(const std::string& path, const CommitRecord& record);

// The same, line by line: a record of a hundred thousand lines is never held
// in memory, only the block being written. The record is written under its
// second name and takes its own name in Finish, so that a writer that fails
// or is abandoned leaves no record.
class CommitRecordWriter {
 public:
  CommitRecordWriter() = default;
  ~CommitRecordWriter();  // abandoned before Finish: the second name goes
  CommitRecordWriter(const CommitRecordWriter&) = delete;
  CommitRecordWriter& operator=(const CommitRecordWriter&) = delete;

  // Starts the record of `kind` at `path`; the first error is kept and told by Finish.
  void Begin(const std::string& path, const std::string& kind);
  // One line of fields.
  void Add(std::initializer_list<std::string_view> fields);
  void Add(const CommitLine& line);
  // The last line, the sync, the record's own name and the sync of its
  // directory. kDosOk, or the first error: then no record is there.
  int Finish();

 private:
  bool Field(std::string_view field, bool first);
  void Flush(bool last);
  std::string path_;
  std::unique_ptr<ByteFile> file_;
  std::string pending_;  // bytes not yet written
  uint64_t hash_ = 0;    // of every byte before the last line
  uint64_t lines_ = 0;
  int rc_ = 0;
  bool open_ = false;  // the second name is there
};

enum class CommitRecordRead { kNone, kRead, kDamaged, kError };
// kNone when there is no record; kDamaged when the file is no whole record.
CommitRecordRead ReadCommitRecord(const std::string& path, CommitRecord* record, int* error);

// A record that is replaced rather than removed (a list kept from run to
// run): the new one is written whole under the second name, the old one
// removed and the new one renamed into place. A run that stops between the
// two finds the second name only, and ReadReplacedRecord takes it.
int ReplaceCommitRecord(const std::string& path, const CommitRecord& record);
CommitRecordRead ReadReplacedRecord(const std::string& path, CommitRecord* record, int* error);

// Removes the record once its steps are all taken. Its removal need not be
// durable: a record that comes back has only steps that are already taken.
int RemoveCommitRecord(const std::string& path);

// Sets a damaged record aside as NAME.bad (the sysop looks at it); kDosOk or the error.
int SetAsideCommitRecord(const std::string& path);

// 64-bit FNV-1a, continued from `hash`.
inline constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;
uint64_t Fnv1a(const void* data, size_t n, uint64_t hash = kFnvStart);
// The size and hash of a file's bytes, read in blocks.
int HashFile(const std::string& path, uint64_t* size, uint64_t* hash);

// Hexadecimal and decimal numbers in fields.
std::string HexField(uint64_t value);
bool ReadHexField(const std::string& text, uint64_t* value);

}  // namespace vorlix
