// Character translation tables from the pm-char and pm-lmtt resource files.
#include "nls/translate.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/limits.h"
#include "base/run_state.h"
#include "base/text.h"
#include "report/output.h"

namespace vorlix {

namespace {

// A resource file that is there but cannot be used: DOS "invalid data".
constexpr int kDosInvalidData = 13;

constexpr uint64_t kIndexStart = 4;
constexpr uint64_t kIndexEntrySize = 7;
constexpr size_t kDirectoryRecordSize = 22;
constexpr size_t kDirectoryNameSize = 20;
constexpr size_t kDirectoryBlock = 220;  // 10 records
constexpr size_t kTranslationSize = 128;
constexpr size_t kReplacementWalkMax = 255;
constexpr int16_t kLastTable = 9999;

struct CodePageCharset {
  uint16_t codePage;
  const char* name;
};
// Searched in this order; the last matching row counts.
constexpr CodePageCharset CodePageCharsets[] = {
    {437, "ISO-8859-1"}, {850, "ISO-8859-1"}, {867, "ISO-8859-2"},
    {852, "ISO-8859-2"}, {866, "KOI8"},
};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(Get16(p)) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

void SeekOrStop(ByteFile& file, uint64_t offset) {
  int error = file.Seek(offset);
  if (error != kDosOk) IoErrorStop(error);
}

size_t ReadOrStop(ByteFile& file, void* data, size_t n) {
  size_t got = 0;
  int error = file.Read(data, n, &got);
  if (error != kDosOk) IoErrorStop(error);
  return got;
}

std::string ResourceName(const std::string& name, const std::string& extension) {
  return Cut(name, kResourceBaseMax) + Cut(extension, kResourceExtensionMax);
}

std::string CodePageExtension(uint16_t codePage) { return "." + std::to_string(codePage); }

void FlushDiagnostics() {
  if (DiagnosticsOn()) FlushOutput();
}

// The records of a pm-char entry over a table of one-byte texts; false when a
// record runs to the end of the entry without its separator.
bool WalkReplacements(std::string_view data, std::array<std::string, 128>* table) {
  size_t pos = 0;
  while (pos < data.size()) {
    auto code = static_cast<uint8_t>(data[pos++]);
    size_t start = pos;
    while (pos < data.size() && static_cast<uint8_t>(data[pos]) > 32 && pos - start < kReplacementWalkMax) ++pos;
    if (pos >= data.size()) return false;
    std::string_view text = data.substr(start, pos - start);
    ++pos;  // the separator
    if (code >= 128) Assign((*table)[code - 128], text, kReplacementMax);
  }
  return true;
}

void LoadReplacements(TranslationState& t, ByteFile& file, const std::string& fileName) {
  int length = SeekRSCposition(file, 0);
  if (length == kRscDamaged) {
    ShowOpenError(kDosInvalidData, fileName);
    return;
  }
  Diag("table_length=" + std::to_string(length));
  std::array<std::string, 128> table;
  for (int c = 0; c < 128; ++c) table[c] = std::string(1, static_cast<char>(128 + c));
  std::string data(static_cast<size_t>(length), '\0');
  size_t got = ReadOrStop(file, data.data(), data.size());
  if (got < data.size()) {
    // A short entry leaves only the reset texts.
    t.charReplacement = table;
    return;
  }
  if (!WalkReplacements(data, &table)) {
    // A damaged table is treated as missing: the previous texts stay.
    ShowOpenError(kDosInvalidData, fileName);
    return;
  }
  t.charReplacement = table;
}

// The name of a directory record, or false when its 20 bytes hold no NUL.
bool RecordName(const uint8_t* record, std::string* name) {
  const void* end = std::memchr(record, 0, kDirectoryNameSize);
  if (end == nullptr) return false;
  name->assign(reinterpret_cast<const char*>(record), static_cast<const uint8_t*>(end) - record);
  return true;
}

// The entry number of `chosen` in the directory (the last table); -1 when it
// is not listed, kRscDamaged when the directory is damaged.
int FindCharset(ByteFile& file, const std::string& chosen) {
  int length = SeekRSCposition(file, kLastTable);
  if (length == kRscDamaged) return kRscDamaged;
  if (length < 0) length = -length;
  Diag(" table_length=" + std::to_string(length));
  if (static_cast<size_t>(length) > kDirectoryBlock) return kRscDamaged;
  // The directory block is 220 bytes; only the entry's own bytes are read
  // into it, so nothing past the entry is taken for a record.
  std::array<uint8_t, kDirectoryBlock> block{};
  size_t got = ReadOrStop(file, block.data(), static_cast<size_t>(length));
  for (size_t r = 0; r < got / kDirectoryRecordSize; ++r) {
    const uint8_t* record = block.data() + r * kDirectoryRecordSize;
    std::string name;
    if (RecordName(record, &name) && name == chosen) return Get16(record + kDirectoryNameSize);
  }
  return -1;
}

// Loads the translation of directory entry `entry`; false when it is damaged.
bool LoadCharsetTable(TranslationState& t, ByteFile& file, int entry, const std::string& chosen) {
  if (entry > INT16_MAX) return false;
  int length = SeekRSCposition(file, static_cast<int16_t>(entry));
  // A number beyond the last table would select the directory itself.
  if (length == kRscDamaged || length < 0) return false;
  size_t m = static_cast<size_t>(length) < kTranslationSize ? static_cast<size_t>(length) : kTranslationSize;
  size_t got = ReadOrStop(file, t.charsetToCodePage.data() + 128, m);
  if (got < m) return true;  // what was read stays; CurrentCharset stays "US-ASCII"
  // Upward, so that the higher charset byte wins; code-page bytes that no
  // charset byte reaches keep the identity.
  for (int c = 128; c < 256; ++c) {
    uint8_t b = t.charsetToCodePage[c];
    if (b >= 128) t.codePageToCharset[b] = static_cast<uint8_t>(c);
  }
  Assign(t.currentCharset, chosen, kCharsetNameMax);
  return true;
}

bool UseKeptTables(TranslationState& t, const std::string& chosen) {
  for (const KeptCharsetTables& k : t.kept) {
    if (k.codePage != t.loadedCodePage || k.chosen != chosen) continue;
    std::copy(k.charsetToCodePage.begin(), k.charsetToCodePage.end(), t.charsetToCodePage.begin() + 128);
    std::copy(k.codePageToCharset.begin(), k.codePageToCharset.end(), t.codePageToCharset.begin() + 128);
    t.currentCharset = k.charset;
    t.mimeCodePage = t.loadedCodePage;
    return true;
  }
  return false;
}

void KeepTables(TranslationState& t, const std::string& chosen) {
  if (t.kept.size() >= kKeptCharsetTablesMax) return;
  KeptCharsetTables k;
  k.codePage = t.loadedCodePage;
  k.chosen = chosen;
  k.charset = t.currentCharset;
  std::copy(t.charsetToCodePage.begin() + 128, t.charsetToCodePage.end(), k.charsetToCodePage.begin());
  std::copy(t.codePageToCharset.begin() + 128, t.codePageToCharset.end(), k.codePageToCharset.begin());
  t.kept.push_back(std::move(k));
}

}  // namespace

const std::string& CharReplacement(const TranslationState& t, uint8_t c) {
  static const std::array<std::string, 128> kAscii = [] {
    std::array<std::string, 128> texts;
    for (int i = 0; i < 128; ++i) texts[i] = std::string(1, static_cast<char>(i));
    return texts;
  }();
  if (c < 128) return kAscii[c];
  return t.charReplacement[c - 128];
}

uint8_t CharsetToCodePage(const TranslationState& t, uint8_t c) { return t.charsetToCodePage[c]; }
uint8_t CodePageToCharset(const TranslationState& t, uint8_t c) { return t.codePageToCharset[c]; }
const std::string& CurrentCharset(const TranslationState& t) { return t.currentCharset; }
uint16_t LoadedCodePage(const TranslationState& t) { return t.loadedCodePage; }

std::string CodePageCharsetName(uint16_t codePage) {
  std::string name = "US-ASCII";
  for (const CodePageCharset& row : CodePageCharsets) {
    if (row.codePage == codePage) name = row.name;
  }
  return name;
}

bool OpenRSC(const TranslationState& t, std::unique_ptr<ByteFile>* file, const std::string& name, const std::string& extension) {
  Trace("OpenRSC");
  if (DiagnosticsOn()) WriteOutputText("#");
  std::string first = ResourceName(name, extension);
  std::string tried = first;
  int error = kDosOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (DiagnosticsOn()) WriteOutputText(" " + tried + " ");
    error = Os().files().Open(t.resourceDirectory + tried, OpenMode::kRead, file);
    if (error != kDosFileNotFound) break;
    tried = ResourceName(name, ".rsc");
  }
  if (error > kDosOk) {
    file->reset();
    ShowOpenError(error, first);
    return false;
  }
  return true;
}

int SeekRSCposition(ByteFile& file, int16_t number) {
  Trace("SeekRSCposition");
  uint64_t size = 0;
  int error = file.Size(&size);
  if (error != kDosOk) IoErrorStop(error);
  SeekOrStop(file, 0);
  uint8_t head[4];
  if (ReadOrStop(file, head, sizeof head) < sizeof head) return kRscDamaged;
  int n = Get16(head + 2);
  uint64_t dataStart = kIndexStart + kIndexEntrySize * static_cast<uint64_t>(n);
  if (n < 2 || dataStart > size) return kRscDamaged;
  int k = number > n - 2 ? n - 2 : number;
  if (k < 0) return kRscDamaged;
  SeekOrStop(file, kIndexStart + kIndexEntrySize * static_cast<uint64_t>(k));
  uint8_t entry[kIndexEntrySize];
  if (ReadOrStop(file, entry, sizeof entry) < sizeof entry) return kRscDamaged;
  uint64_t offset = Get32(entry);
  auto length = static_cast<int16_t>(Get16(entry + 4));
  if (length < 0 || dataStart + offset + static_cast<uint64_t>(length) > size) return kRscDamaged;
  SeekOrStop(file, dataStart + offset);
  return k == number ? length : -length;
}

void NactiSNMPtable(TranslationState& t, uint16_t codePage) {
  Trace("NactiSNMPtable");
  if (codePage == t.loadedCodePage) return;
  std::string extension = CodePageExtension(codePage);
  std::unique_ptr<ByteFile> file;
  if (OpenRSC(t, &file, "pm-char", extension)) {
    LoadReplacements(t, *file, ResourceName("pm-char", extension));
    (void)file->Close();  // a close error changes nothing read
  }
  FlushDiagnostics();
  t.loadedCodePage = codePage;
}

void NactiMIMEtable(TranslationState& t, const std::string& charsetName) {
  Trace("NactiMIMEtable");
  // The argument is a NUL-terminated name.
  std::string argument = charsetName.substr(0, charsetName.find('\0'));
  std::string chosen = argument == " " ? CodePageCharsetName(t.loadedCodePage) : argument;
  if (argument == t.currentCharset && t.mimeCodePage == t.loadedCodePage) return;
  if (!DiagnosticsOn() && UseKeptTables(t, chosen)) return;
  Diag("# ISO=" + argument + ", " + chosen);
  for (int c = 128; c < 256; ++c) {
    t.charsetToCodePage[c] = static_cast<uint8_t>(c);
    t.codePageToCharset[c] = static_cast<uint8_t>(c);
  }
  t.mimeCodePage = t.loadedCodePage;
  t.currentCharset = "US-ASCII";
  std::string extension = CodePageExtension(t.loadedCodePage);
  std::unique_ptr<ByteFile> file;
  if (!OpenRSC(t, &file, "pm-lmtt", extension)) {
    FlushDiagnostics();
    return;
  }
  int entry = FindCharset(*file, chosen);
  bool damaged = entry == kRscDamaged;
  if (entry >= 0 && !LoadCharsetTable(t, *file, entry, chosen)) {
    damaged = true;
    // Treated as missing: identity tables.
    for (int c = 128; c < 256; ++c) {
      t.charsetToCodePage[c] = static_cast<uint8_t>(c);
      t.codePageToCharset[c] = static_cast<uint8_t>(c);
    }
  }
  if (damaged) {
    ShowOpenError(kDosInvalidData, ResourceName("pm-lmtt", extension));
  } else {
    KeepTables(t, chosen);
  }
  (void)file->Close();  // a close error changes nothing read
  FlushDiagnostics();
}

}  // namespace vorlix
