// mkrsc: builds a character translation resource file from its text source.
//
//   mkrsc char data/pm-char.852.txt build/pm-char.852
//   mkrsc lmtt data/pm-lmtt.852.txt build/pm-lmtt.852
//
// Resource file (little-endian): a 16-bit zero, the count N of index entries,
// N entries of 7 bytes (32-bit offset into the data area, 16-bit length, a
// zero byte), then the data area. The gateway addresses entries 0..N-2 only,
// so the last entry is a sentinel that closes the data area.
//
// pm-char source: lines "CODE TEXT [# comment]", CODE in hex 80..FF, each
// once, TEXT 1 to 10 visible 7-bit bytes. Entry 0 holds the records
// CODE TEXT LF.
//
// pm-lmtt source: "table NAME[,NAME...]" followed by 8 rows "RR: b0 .. b15"
// of hex code-page bytes. Entries 0..K-1 hold the 128-byte tables, entry K the
// charset directory (22-byte records: the name in 20 NUL-padded bytes and the
// 16-bit entry number), at most 10 records.
//
// Lines starting with "#" and empty lines are ignored in both.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kReplacementMax = 10;
constexpr size_t kCharsetNameMax = 19;
constexpr size_t kDirectoryRecordsMax = 10;
constexpr size_t kDirectoryRecordSize = 22;

struct Source {
  std::string path;
  int line = 0;
};

[[noreturn]] void Fail(const Source& src, const std::string& what) {
  std::cerr << "mkrsc: " << src.path;
  if (src.line > 0) std::cerr << ":" << src.line;
  std::cerr << ": " << what << "\n";
  std::exit(1);
}

std::vector<std::string> ReadLines(Source& src) {
  std::ifstream in(src.path, std::ios::binary);
  if (!in) Fail(src, "cannot open");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Meaningful(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] != '#';
}

int HexByte(const Source& src, const std::string& text) {
  if (text.size() != 2) Fail(src, "expected two hex digits, got \"" + text + "\"");
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 16);
  if (*end != '\0') Fail(src, "bad hex number \"" + text + "\"");
  return static_cast<int>(value);
}

void Put16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The file from its entries' data, with the closing sentinel entry.
std::string ResourceFile(const std::vector<std::string>& entries) {
  std::string index, data;
  Put16(index, 0);
  Put16(index, static_cast<unsigned>(entries.size() + 1));
  for (const std::string& entry : entries) {
    Put32(index, static_cast<uint32_t>(data.size()));
    Put16(index, static_cast<unsigned>(entry.size()));
    index.push_back('\0');
    data += entry;
  }
  Put32(index, static_cast<uint32_t>(data.size()));
  Put16(index, 0);
  index.push_back('\0');
  return index + data;
}

std::string BuildChar(Source& src) {
  std::vector<std::string> texts(128);
  std::vector<bool> seen(128, false);
  std::vector<std::string> lines = ReadLines(src);
  for (size_t i = 0; i < lines.size(); ++i) {
    src.line = static_cast<int>(i + 1);
    if (!Meaningful(lines[i])) continue;
    std::istringstream fields(lines[i]);
    std::string code, text;
    fields >> code >> text;
    int c = HexByte(src, code);
    if (c < 0x80) Fail(src, "code below 80");
    if (seen[c - 0x80]) Fail(src, "code " + code + " given twice");
    if (text.empty() || text.size() > kReplacementMax) Fail(src, "text must have 1 to 10 bytes");
    for (char ch : text) {
      auto b = static_cast<unsigned char>(ch);
      if (b <= 32 || b >= 127) Fail(src, "text must be visible 7-bit bytes");
    }
    seen[c - 0x80] = true;
    texts[c - 0x80] = text;
  }
  src.line = 0;
  std::string records;
  for (int c = 0; c < 128; ++c) {
    if (!seen[c]) Fail(src, "no text for a byte of 80..FF");
    records.push_back(static_cast<char>(0x80 + c));
    records += texts[c];
    records.push_back('\n');
  }
  return ResourceFile({records});
}

std::string BuildLmtt(Source& src) {
  std::vector<std::string> tables;
  std::vector<std::pair<std::string, size_t>> directory;
  std::vector<std::string> lines = ReadLines(src);
  for (size_t i = 0; i < lines.size(); ++i) {
    src.line = static_cast<int>(i + 1);
    if (!Meaningful(lines[i])) continue;
    std::istringstream fields(lines[i]);
    std::string word, names;
    fields >> word >> names;
    if (word != "table" || names.empty()) Fail(src, "expected \"table NAME[,NAME...]\"");
    std::istringstream list(names);
    std::string name;
    while (std::getline(list, name, ',')) {
      if (name.empty() || name.size() > kCharsetNameMax) Fail(src, "charset name must have 1 to 19 bytes");
      for (char ch : name) {
        if (ch >= 'a' && ch <= 'z') Fail(src, "charset names are upper case");
      }
      for (const auto& record : directory) {
        if (record.first == name) Fail(src, "charset " + name + " given twice");
      }
      directory.emplace_back(name, tables.size());
    }
    std::string table;
    for (int row = 0; row < 8; ++row) {
      ++i;
      src.line = static_cast<int>(i + 1);
      if (i >= lines.size()) Fail(src, "table ends early");
      std::istringstream cells(lines[i]);
      std::string label;
      cells >> label;
      char expected[8];
      std::snprintf(expected, sizeof expected, "%02X:", 0x80 + 16 * row);
      if (label != expected) Fail(src, std::string("expected row ") + expected);
      std::string cell;
      int count = 0;
      while (cells >> cell) {
        table.push_back(static_cast<char>(HexByte(src, cell)));
        ++count;
      }
      if (count != 16) Fail(src, "a row holds 16 bytes");
    }
    tables.push_back(table);
  }
  src.line = 0;
  if (directory.empty()) Fail(src, "no table");
  if (directory.size() > kDirectoryRecordsMax) Fail(src, "at most 10 charset names");
  std::string records;
  for (const auto& [name, number] : directory) {
    std::string field = name;
    field.resize(20, '\0');
    records += field;
    Put16(records, static_cast<unsigned>(number));
  }
  if (records.size() != directory.size() * kDirectoryRecordSize) Fail(src, "directory record size");
  std::vector<std::string> entries = tables;
  entries.push_back(records);
  return ResourceFile(entries);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: mkrsc char|lmtt SOURCE OUTPUT\n";
    return 2;
  }
  std::string kind = argv[1];
  Source src{argv[2]};
  std::string bytes;
  if (kind == "char") {
    bytes = BuildChar(src);
  } else if (kind == "lmtt") {
    bytes = BuildLmtt(src);
  } else {
    std::cerr << "mkrsc: unknown kind " << kind << "\n";
    return 2;
  }
  // Written under a temporary name and renamed, so a failed run leaves no
  // half file that the build would take as up to date.
  std::string output = argv[3];
  std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "mkrsc: cannot write " << temporary << "\n";
      return 1;
    }
  }
  // std::filesystem::rename replaces an older output on Windows as well.
  std::error_code renamed;
  std::filesystem::rename(temporary, output, renamed);
  if (renamed) {
    std::cerr << "mkrsc: cannot rename " << temporary << " to " << output << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
