// Temporary names, leftovers of killed runs, and the folded names and
// directory keys that compare them.
#include "durable/staged_files.h"

#include <vector>

#include "base/hex_text.h"
#include "platform/platform.h"
#include "report/output.h"

namespace vorlix {

namespace {

const char kTemporaryPrefix[] = ".vorlix-";
const char kTemporarySuffix[] = ".tmp";
constexpr size_t kHexDigits = 8;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string FoldedName(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

namespace {

KnownDirectory& Known(DurableState& f, const std::string& directory) {
  auto known = f.directoryKeys.find(directory);
  if (known != f.directoryKeys.end()) return known->second;
  std::string key = Os().files().CanonicalPath(directory);
  if (key.empty()) key = FoldedName(directory);
  return f.directoryKeys.emplace(directory, KnownDirectory{FoldedName(key)}).first->second;
}

}  // namespace

const std::string& DirectoryKey(DurableState& f, const std::string& directory) { return Known(f, directory).key; }

bool NumberOfName(const std::string& name, const std::string& extension, uint32_t* number) {
  if (name.size() != kHexDigits + extension.size()) return false;
  if (FoldedName(name.substr(kHexDigits)) != FoldedName(extension)) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < kHexDigits; ++i) {
    const char c = name[i];
    if (!IsHexDigit(c)) return false;
    const uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    value = value * 16 + digit;
  }
  *number = value;
  return true;
}

std::string TemporaryFileName(const std::string& directory, uint32_t number) {
  return directory + "\\" + kTemporaryPrefix + HexLong(number) + kTemporarySuffix;
}

bool IsTemporaryName(const std::string& name) {
  const std::string prefix = kTemporaryPrefix;
  const std::string suffix = kTemporarySuffix;
  if (name.size() != prefix.size() + kHexDigits + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (FoldedName(name.substr(prefix.size() + kHexDigits)) != FoldedName(suffix)) return false;
  for (size_t i = prefix.size(); i < prefix.size() + kHexDigits; ++i) {
    if (!IsHexDigit(name[i])) return false;
  }
  return true;
}

int NameStagedFile(const std::string& temporary, const std::function<bool(uint32_t attempt, std::string* name)>& nameFor,
                   std::string* named) {
  int rc = kDosFileExists;
  for (uint32_t attempt = 0; rc == kDosFileExists && nameFor(attempt, named); ++attempt) {
    rc = Os().files().Rename(temporary, *named);
  }
  return rc;
}

void RemoveLeftoverFiles(DurableState& durable, const std::string& directory) {
  // Cleared before this run creates anything there, so only files of a run
  // that was killed can match.
  KnownDirectory& known = Known(durable, directory);
  if (known.cleaned) return;  // every message file asks
  known.cleaned = true;
  if (!durable.cleaned.insert(known.key).second) return;  // cleared under another spelling
  std::vector<FoundFile> found;
  std::string pattern = directory + "\\" + kTemporaryPrefix + "*" + kTemporarySuffix;
  ListingRequest names{pattern, kAttrHidden | kAttrReadOnly | kAttrArchive};
  names.namesOnly = true;
  if (Os().files().Find(names, &found) != kDosOk) return;
  RemoveListedLeftovers(directory, found);
}

void RemoveListedLeftovers(const std::string& directory, const std::vector<FoundFile>& found) {
  for (const FoundFile& entry : found) {
    if (!IsTemporaryName(entry.name)) continue;
    std::string path = directory + "\\" + entry.name;
    int rc = Os().files().Remove(path);
    Diag("# leftover " + path + " removed, error " + NumberText(rc));
  }
}

}  // namespace vorlix
