// Loading the translation tables from small resource files made here.
#include "nls/translate.h"

#include <utility>
#include <vector>

#include "base/run_state.h"
#include "gtest/gtest.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

struct IndexEntry {
  uint32_t offset;
  unsigned length;
};

// A resource file with the given index (N = its size) and data area.
std::string RawResource(const std::vector<IndexEntry>& index, const std::string& data) {
  std::string out = Le16(0) + Le16(static_cast<unsigned>(index.size()));
  for (const IndexEntry& e : index) out += Le32(e.offset) + Le16(e.length) + '\0';
  return out + data;
}

// A well-formed resource file: the entries, then a closing sentinel entry.
std::string Resource(const std::vector<std::string>& entries) {
  std::vector<IndexEntry> index;
  std::string data;
  for (const std::string& e : entries) {
    index.push_back({static_cast<uint32_t>(data.size()), static_cast<unsigned>(e.size())});
    data += e;
  }
  index.push_back({static_cast<uint32_t>(data.size()), 0});
  return RawResource(index, data);
}

std::string CharRecord(uint8_t code, const std::string& text, char separator = '\n') {
  return std::string(1, static_cast<char>(code)) + text + separator;
}

std::string Directory(const std::vector<std::pair<std::string, unsigned>>& records) {
  std::string out;
  for (const auto& [name, number] : records) {
    std::string field = name;
    field.resize(20, '\0');
    out += field + Le16(number);
  }
  return out;
}

// 128 bytes: every charset byte maps to `fill`, except the pairs given.
std::string Translation128(const std::vector<std::pair<uint8_t, uint8_t>>& pairs, uint8_t fill = '?') {
  std::string table(128, static_cast<char>(fill));
  for (const auto& [from, to] : pairs) table[from - 128] = static_cast<char>(to);
  return table;
}

class TranslationFixture : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    translation.resourceDirectory = fake.root();
  }
  void TearDown() override { SetConsoleForm(nullptr); }
  void Write(const std::string& name, const std::string& bytes) { fake.WriteFile(name, bytes); }
  testing::FakePlatform fake;
  TranslationState translation;
};

// --- the resource file index

class ResourceFileTest : public TranslationFixture {
 protected:
  std::unique_ptr<ByteFile> Open(const std::string& name) {
    std::unique_ptr<ByteFile> file;
    EXPECT_TRUE(OpenRSC(translation, &file, name, ".xyz"));
    return file;
  }
  std::string ReadAt(ByteFile& file, size_t n) {
    std::string bytes(n, '\0');
    size_t got = 0;
    EXPECT_EQ(file.Read(bytes.data(), n, &got), kDosOk);
    bytes.resize(got);
    return bytes;
  }
};

TEST_F(ResourceFileTest, NumbersAboveTheLastTableSelectItNegated) {
  // N = 5: entries 0..3 addressed, entry 4 the sentinel.
  Write("t.xyz", Resource({"aaa", "bbbb", "ccccc", "dddddd"}));
  std::unique_ptr<ByteFile> file = Open("t");
  static const struct {
    int16_t number;
    int length;
    const char* data;
  } cases[] = {{0, 3, "aaa"}, {1, 4, "bbbb"}, {3, 6, "dddddd"}, {4, -6, "dddddd"}, {9999, -6, "dddddd"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SeekRSCposition(*file, c.number), c.length) << c.number;
    EXPECT_EQ(ReadAt(*file, std::abs(c.length)), c.data) << c.number;
  }
  EXPECT_EQ(fake.console, "");
}

TEST_F(ResourceFileTest, DamagedIndexIsReported) {
  static const struct {
    const char* what;
    std::string bytes;
    int16_t number;
  } cases[] = {
      {"shorter than its head", std::string("\0\0\5", 3), 0},
      {"N = 1", RawResource({{0, 3}}, "abc"), 0},
      {"N = 0", RawResource({}, "abc"), 0},
      {"index beyond the file", Le16(0) + Le16(40) + std::string(20, '\0'), 0},
      {"data beyond the file", RawResource({{0, 50}, {50, 0}}, "abc"), 0},
      {"offset beyond the file", RawResource({{4000, 1}, {0, 0}}, "abc"), 0},
      {"negative length", RawResource({{0, 0xFFFF}, {3, 0}}, "abc"), 0},
      {"negative number", Resource({"abc"}), -1},
  };
  for (const auto& c : cases) {
    Write("t.xyz", c.bytes);
    std::unique_ptr<ByteFile> file = Open("t");
    EXPECT_EQ(SeekRSCposition(*file, c.number), kRscDamaged) << c.what;
  }
}

// A file whose every read fails.
class FailingFile : public ByteFile {
 public:
  DosError Read(void*, size_t, size_t* got) override {
    *got = 0;
    return kDosReadFault;
  }
  DosError Write(const void*, size_t) override { return kDosWriteFault; }
  DosError Seek(uint64_t) override { return kDosOk; }
  DosError Position(uint64_t* offset) override {
    *offset = 0;
    return kDosOk;
  }
  DosError Size(uint64_t* size) override {
    *size = 1000;
    return kDosOk;
  }
  DosError Sync() override { return kDosOk; }
  DosError Close() override { return kDosOk; }
};

TEST_F(ResourceFileTest, FailingReadStopsTheRun) {
  FailingFile file;
  try {
    SeekRSCposition(file, 0);
    FAIL() << "the run went on";
  } catch (const testing::ExitCalled& e) {
    EXPECT_EQ(e.code, kDosReadFault);
  }
}

TEST_F(ResourceFileTest, OpenNamesAreCutAndFallBackToRsc) {
  Write("abcdefgh.123", "first");
  std::unique_ptr<ByteFile> file;
  ASSERT_TRUE(OpenRSC(translation, &file, "abcdefghij", ".12345"));
  EXPECT_EQ(ReadAt(*file, 10), "first");

  Write("other.rsc", "fallback");
  ASSERT_TRUE(OpenRSC(translation, &file, "other", ".852"));
  EXPECT_EQ(ReadAt(*file, 10), "fallback");
  EXPECT_EQ(fake.console, "");

  EXPECT_FALSE(OpenRSC(translation, &file, "none", ".852"));
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(fake.console, "+++ Open error 2, file=none.852\n");
}

// --- pm-char

class CharReplacementTest : public TranslationFixture {};

TEST_F(CharReplacementTest, RecordsFillTheTable) {
  Write("pm-char.852", Resource({CharRecord(0x9F, "c") + CharRecord('A', "zzz") + CharRecord(0xAC, "C", ' ') +
                                 CharRecord(0xE1, "ssssssssssXY", '\0') + CharRecord(0xFF, "")}));
  NactiSNMPtable(translation, 852);
  EXPECT_EQ(LoadedCodePage(translation), 852);
  static const struct {
    uint8_t code;
    const char* text;
  } cases[] = {{0x9F, "c"}, {0xAC, "C"}, {0xE1, "ssssssssss"}, {0xFF, ""}, {0x80, "\x80"}, {0xFE, "\xFE"}};
  for (const auto& c : cases) EXPECT_EQ(CharReplacement(translation, c.code), c.text) << int{c.code};
  EXPECT_EQ(CharReplacement(translation, 'A'), "A");
  EXPECT_EQ(fake.console, "");
}

TEST_F(CharReplacementTest, SameCodePageIsNotLoadedAgain) {
  Write("pm-char.852", Resource({CharRecord(0x9F, "c")}));
  NactiSNMPtable(translation, 852);
  Write("pm-char.852", Resource({CharRecord(0x9F, "x")}));
  NactiSNMPtable(translation, 852);
  EXPECT_EQ(CharReplacement(translation, 0x9F), "c");
}

TEST_F(CharReplacementTest, MissingFileKeepsTheTableAndIsReportedOnce) {
  Write("pm-char.852", Resource({CharRecord(0x9F, "c")}));
  NactiSNMPtable(translation, 852);
  NactiSNMPtable(translation, 437);
  EXPECT_EQ(fake.console, "+++ Open error 2, file=pm-char.437\n");
  EXPECT_EQ(LoadedCodePage(translation), 437);
  EXPECT_EQ(CharReplacement(translation, 0x9F), "c");
  NactiSNMPtable(translation, 437);
  EXPECT_EQ(fake.console, "+++ Open error 2, file=pm-char.437\n");
}

TEST_F(CharReplacementTest, RscFileStandsInWithoutMessage) {
  Write("pm-char.rsc", Resource({CharRecord(0x81, "u")}));
  NactiSNMPtable(translation, 852);
  EXPECT_EQ(CharReplacement(translation, 0x81), "u");
  EXPECT_EQ(fake.console, "");
}

TEST_F(CharReplacementTest, DamagedFileIsTreatedAsMissing) {
  static const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no separator", Resource({CharRecord(0x9F, "x") + "\xAC" "C"})},
      {"code at the end", Resource({CharRecord(0x9F, "x") + "\xAC"})},
      {"N = 1", RawResource({{0, 3}}, CharRecord(0x9F, "x"))},
      {"entry beyond the file", RawResource({{0, 90}, {90, 0}}, CharRecord(0x9F, "x"))},
  };
  for (const auto& c : cases) {
    translation = TranslationState{};
    Write("pm-char.437", Resource({CharRecord(0x9F, "f")}));
    NactiSNMPtable(translation, 437);
    fake.console.clear();
    Write("pm-char.852", c.bytes);
    NactiSNMPtable(translation, 852);
    EXPECT_EQ(fake.console, "+++ Open error 13, file=pm-char.852\n") << c.what;
    EXPECT_EQ(CharReplacement(translation, 0x9F), "f") << c.what;
    EXPECT_EQ(LoadedCodePage(translation), 852) << c.what;
  }
}

TEST_F(CharReplacementTest, DiagnosticLineNamesTheFilesTried) {
  SetDiagnostics(true);
  std::string records = CharRecord(0x81, "u");
  Write("pm-char.rsc", Resource({records}));
  NactiSNMPtable(translation, 852);
  EXPECT_EQ(fake.console, "# pm-char.852  pm-char.rsc table_length=" + std::to_string(records.size()) + "\n");
}

// --- pm-lmtt

class CharsetTableTest : public TranslationFixture {
 protected:
  void UseCodePage(uint16_t codePage) { translation.loadedCodePage = codePage; }
};

TEST_F(CharsetTableTest, OneSpaceChoosesTheCharsetOfTheCodePage) {
  SetDiagnostics(true);
  Write("pm-lmtt.rsc", Resource({Translation128({}), Directory({{"ISO-8859-1", 0}, {"ISO-8859-2", 0}, {"KOI8", 0}})}));
  static const struct {
    uint16_t codePage;
    const char* chosen;
  } cases[] = {{437, "ISO-8859-1"}, {850, "ISO-8859-1"}, {852, "ISO-8859-2"}, {867, "ISO-8859-2"},
               {866, "KOI8"},       {895, "US-ASCII"},   {1250, "US-ASCII"}};
  for (const auto& c : cases) {
    UseCodePage(c.codePage);
    fake.console.clear();
    NactiMIMEtable(translation, " ");
    EXPECT_EQ(CurrentCharset(translation), c.chosen) << c.codePage;
    EXPECT_EQ(fake.console.substr(0, fake.console.find('\n') + 1), std::string("# ISO= , ") + c.chosen + "\n")
        << c.codePage;
    EXPECT_EQ(CodePageCharsetName(c.codePage), c.chosen) << c.codePage;
  }
}

TEST_F(CharsetTableTest, BothDirectionsAreLoaded) {
  // A0h and B0h both reach E0h: the higher charset byte wins the inverse.
  // C7h reaches 80h, which must come back as C7h.
  std::string table = Translation128({{0xA0, 0xE0}, {0xB0, 0xE0}, {0xC7, 0x80}, {0xD0, 'x'}, {0xFF, 0xFE}});
  Write("pm-lmtt.852", Resource({Translation128({}, '!'), table, Directory({{"WINDOWS-1250", 0}, {"ISO-8859-2", 1}})}));
  UseCodePage(852);
  NactiMIMEtable(translation, "ISO-8859-2");
  EXPECT_EQ(CurrentCharset(translation), "ISO-8859-2");
  static const struct {
    uint8_t charset, codePage;
  } forward[] = {{0xA0, 0xE0}, {0xB0, 0xE0}, {0xC7, 0x80}, {0xD0, 'x'}, {0xFF, 0xFE}, {0x81, '?'}, {'x', 'x'}};
  for (const auto& c : forward) EXPECT_EQ(CharsetToCodePage(translation, c.charset), c.codePage) << int{c.charset};
  static const struct {
    uint8_t codePage, charset;
  } inverse[] = {{0xE0, 0xB0}, {0x80, 0xC7}, {0xFE, 0xFF}, {0x81, 0x81}, {0xD0, 0xD0}, {'x', 'x'}};
  for (const auto& c : inverse) EXPECT_EQ(CodePageToCharset(translation, c.codePage), c.charset) << int{c.codePage};
  EXPECT_EQ(fake.console, "");
}

TEST_F(CharsetTableTest, UnlistedNamesGiveIdentityAndUsAscii) {
  Write("pm-lmtt.852", Resource({Translation128({}), Directory({{"ISO-8859-2", 0}})}));
  UseCodePage(852);
  for (const char* name : {"iso-8859-2", "ISO-8859-", "ISO-8859-22", "WINDOWS-1250"}) {
    NactiMIMEtable(translation, "ISO-8859-2");
    ASSERT_EQ(CharsetToCodePage(translation, 0xA0), '?');
    NactiMIMEtable(translation, name);
    EXPECT_EQ(CurrentCharset(translation), "US-ASCII") << name;
    EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xA0) << name;
    EXPECT_EQ(CodePageToCharset(translation, '?'), '?') << name;
  }
  EXPECT_EQ(fake.console, "");
}

TEST_F(CharsetTableTest, CurrentCharsetIsReusedForTheSameCodePage) {
  Write("pm-lmtt.852", Resource({Translation128({{0xA0, 0xE0}}), Directory({{"ISO-8859-2", 0}})}));
  Write("pm-lmtt.895", Resource({Translation128({{0xA0, 0xE5}}), Directory({{"ISO-8859-2", 0}})}));
  UseCodePage(852);
  NactiMIMEtable(translation, "ISO-8859-2");
  Write("pm-lmtt.852", Resource({Translation128({{0xA0, 0xE1}}), Directory({{"ISO-8859-2", 0}})}));
  NactiMIMEtable(translation, "ISO-8859-2");
  EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xE0) << "same charset, same code page: kept";
  NactiMIMEtable(translation, " ");
  EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xE0) << "one space rebuilds, from the tables kept for the run";
  // With diagnostics every rebuild reads the file, so that its lines show.
  SetDiagnostics(true);
  NactiMIMEtable(translation, "ISO-8859-1");
  NactiMIMEtable(translation, " ");
  EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xE1);
  EXPECT_NE(fake.console.find("# ISO= , ISO-8859-2\n"), std::string::npos);
  SetDiagnostics(false);
  // Another area's code page needs its own translation of the same charset.
  UseCodePage(895);
  NactiMIMEtable(translation, "ISO-8859-2");
  EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xE5);
  EXPECT_EQ(CurrentCharset(translation), "ISO-8859-2");
}

TEST_F(CharsetTableTest, AlternatingCharsetsReadTheFileOnce) {
  Write("pm-lmtt.852", Resource({Translation128({{0xA0, 0xE0}}), Directory({{"ISO-8859-2", 0}})}));
  UseCodePage(852);
  NactiMIMEtable(translation, "ISO-8859-2");
  NactiMIMEtable(translation, "US-ASCII");
  ASSERT_EQ(fake.Remove(fake.Path("pm-lmtt.852")), kDosOk);
  for (int round = 0; round < 3; ++round) {
    NactiMIMEtable(translation, "ISO-8859-2");
    EXPECT_EQ(CurrentCharset(translation), "ISO-8859-2");
    EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xE0);
    EXPECT_EQ(CodePageToCharset(translation, 0xE0), 0xA0);
    NactiMIMEtable(translation, "US-ASCII");
    EXPECT_EQ(CurrentCharset(translation), "US-ASCII");
    EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xA0);
    EXPECT_EQ(CodePageToCharset(translation, 0xE0), 0xE0);
  }
  EXPECT_EQ(fake.console, "");
  // What could not be loaded is not kept: each try shows its error again.
  NactiMIMEtable(translation, "KOI8");
  NactiMIMEtable(translation, "ISO-8859-2");
  NactiMIMEtable(translation, "KOI8");
  EXPECT_EQ(fake.console, "+++ Open error 2, file=pm-lmtt.852\n+++ Open error 2, file=pm-lmtt.852\n");
}

TEST_F(CharsetTableTest, MissingFileGivesIdentityAndUsAscii) {
  Write("pm-lmtt.852", Resource({Translation128({{0xA0, 0xE0}}), Directory({{"ISO-8859-2", 0}})}));
  UseCodePage(852);
  NactiMIMEtable(translation, "ISO-8859-2");
  UseCodePage(437);
  NactiMIMEtable(translation, "ISO-8859-2");
  EXPECT_EQ(fake.console, "+++ Open error 2, file=pm-lmtt.437\n");
  EXPECT_EQ(CurrentCharset(translation), "US-ASCII");
  EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xA0);
  EXPECT_EQ(CodePageToCharset(translation, 0xE0), 0xE0);
}

TEST_F(CharsetTableTest, DamagedFileIsTreatedAsMissing) {
  std::vector<std::pair<std::string, unsigned>> eleven;
  for (int i = 0; i < 11; ++i) eleven.emplace_back("CS" + std::to_string(i), 0);
  eleven.back().first = "ISO-8859-2";
  std::string table = Translation128({{0xA0, 0xE0}});
  static const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"directory over 220 bytes", Resource({table, Directory(eleven)})},
      {"entry number beyond the last table", Resource({table, Directory({{"ISO-8859-2", 7}})})},
      {"entry number above 7FFFh", Resource({table, Directory({{"ISO-8859-2", 0x8001}})})},
      {"N = 1", RawResource({{0, 128}}, table)},
      {"table beyond the file", RawResource({{0, 200}, {128, 22}, {150, 0}}, table + Directory({{"ISO-8859-2", 0}}))},
  };
  UseCodePage(852);
  for (const auto& c : cases) {
    Write("pm-lmtt.852", c.bytes);
    fake.console.clear();
    NactiMIMEtable(translation, "ISO-8859-2");
    EXPECT_EQ(fake.console, "+++ Open error 13, file=pm-lmtt.852\n") << c.what;
    EXPECT_EQ(CurrentCharset(translation), "US-ASCII") << c.what;
    EXPECT_EQ(CharsetToCodePage(translation, 0xA0), 0xA0) << c.what;
    EXPECT_EQ(CodePageToCharset(translation, 0xE0), 0xE0) << c.what;
  }
}

TEST_F(CharsetTableTest, ShortTableLoadsItsBytes) {
  Write("pm-lmtt.852", Resource({std::string(2, '\xE0'), Directory({{"ISO-8859-2", 0}})}));
  UseCodePage(852);
  NactiMIMEtable(translation, "ISO-8859-2");
  EXPECT_EQ(CurrentCharset(translation), "ISO-8859-2");
  EXPECT_EQ(CharsetToCodePage(translation, 0x81), 0xE0);
  EXPECT_EQ(CharsetToCodePage(translation, 0x82), 0x82);
  EXPECT_EQ(fake.console, "");
}

}  // namespace
}  // namespace vorlix
