// The sample installation of examples/pmail, run as scripts/try-sample runs
// it (TOSS, then SCAN), against the results kept in examples/expected: the
// console, every message file the toss writes and the outbound packet as
// vorlix-pkt shows it. Only the times of the run are masked. With
// VORLIX_UPDATE_EXPECTED set, the results are written there instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;

const fs::path kSample = VORLIX_SOURCE_DIR "/examples/pmail";
const fs::path kExpected = VORLIX_SOURCE_DIR "/examples/expected";
// The sample point is in Prague, as scripts/try-sample runs it.
const std::map<std::string, std::string> kCzech = {{"DOS_COUNTRY", "42,852"}};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Updating() { return std::getenv("VORLIX_UPDATE_EXPECTED") != nullptr; }

// Compares `actual` with the expected file, or writes it there when updating.
void ExpectFile(const std::string& relative, const std::string& actual) {
  fs::path path = kExpected / relative;
  if (Updating()) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << relative << " is not in examples/expected; actual:\n" << actual;
  EXPECT_EQ(actual, ReadFile(path)) << relative;
}

// Replaces `length` bytes behind the first `marker` of `text`.
std::string MaskAfter(const std::string& text, const std::string& marker, size_t length, const std::string& mask) {
  std::string out = text;
  size_t at = out.find(marker);
  if (at != std::string::npos && out.size() - at - marker.size() >= length) {
    out.replace(at + marker.size(), length, mask);
  }
  return out;
}

// The gateway's own Received line, the first, carries the time of the run.
std::string MaskMessageFile(const std::string& text) {
  size_t end = text.find('\n');
  if (text.rfind("RECEIVED: ", 0) != 0 || end == std::string::npos) return text;
  return MaskAfter(text.substr(0, end), ");", 21, " DD Mon YYYY HH:MM:SS") + text.substr(end);
}

// Regular files below `dir` of the installation, as relative paths.
std::set<std::string> FilesBelow(const fs::path& root, const std::string& dir) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root / dir, ec)) {
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).generic_string());
  }
  return files;
}

bool ArchiveBit(const fs::path& path) { return vorlix::e2e::HasArchiveAttribute(path.string()); }

// A tool of the build placed in `inst` as its program.
void PlaceTool(const Installation& inst, const std::string& name) {
  fs::remove(inst.binary());
  ASSERT_TRUE(vorlix::e2e::InstallProgram(VORLIX_BINARY_DIR "/" + vorlix::e2e::ProgramFileName(name), inst.binary()));
}

class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Into the directory without its closing "/", which mingw's copy takes
    // for an empty name and then copies nothing.
    fs::copy(kSample, fs::path(inst_.dir()).parent_path(), fs::copy_options::recursive);
    ASSERT_TRUE(ArchiveBit(inst_.Path("NB/FIDO/CZPROG/65A5A001.CNB"))) << "the waiting messages lost their mode";
    // The MSGID counter of earlier runs, ahead of the clock, so that the
    // packet's ids are known.
    inst_.Write("vorlix.sn", "A0000000\r\n");
  }
  // vorlix-pkt on an outbound packet, under a name free of the run's time.
  RunResult ShowOutbound(const std::string& relative) {
    Installation tool;
    PlaceTool(tool, "vorlix-pkt");
    tool.Write("OUT/XXXXXXXX.pkt", inst_.Read(relative));
    return tool.Run({"OUT/XXXXXXXX.pkt"});
  }
  std::set<std::string> Outbound() {
    std::set<std::string> out = FilesBelow(inst_.dir(), "OUT");
    out.erase("OUT/.keep");
    return out;
  }

  Installation inst_;
};

TEST_F(SampleTest, TossThenScanGiveTheExpectedFilesAndPacket) {
  const std::set<std::string> before = FilesBelow(inst_.dir(), "NB");
  RunResult toss = inst_.Run({"TOSS"}, kCzech);
  ASSERT_EQ(toss.exitCode, 0) << toss.output << toss.errorOutput;
  ExpectFile("console-toss.txt", toss.output);

  // Every message file the toss wrote, and nothing else.
  std::set<std::string> written;
  for (const char* dir : {"NB", "MAIL"}) {
    for (const std::string& file : FilesBelow(inst_.dir(), dir)) {
      if (before.count(file) || file.ends_with("/.keep")) continue;
      written.insert(file);
      ExpectFile(file, MaskMessageFile(inst_.Read(file)));
      if (!vorlix::e2e::ArchiveAttributeIsFixed()) {
        EXPECT_FALSE(ArchiveBit(inst_.Path(file))) << file << " would be sent back out";
      }
    }
  }
  if (!Updating()) {
    std::set<std::string> expected;
    for (const char* dir : {"NB", "MAIL"}) expected.merge(FilesBelow(kExpected, dir));
    EXPECT_EQ(written, expected);
  }
  EXPECT_TRUE(FilesBelow(inst_.dir(), "IN").empty()) << "tossed packets are deleted (Keep processed packets = No)";

  RunResult scan = inst_.Run({"SCAN"}, kCzech);
  ASSERT_EQ(scan.exitCode, 0) << scan.output << scan.errorOutput;
  ExpectFile("console-scan.txt", scan.output);
  const std::set<std::string> out = Outbound();
  ASSERT_EQ(out.size(), 1u) << "one outbound packet";
  EXPECT_TRUE(out.begin()->ends_with(".pkt")) << *out.begin();
  RunResult shown = ShowOutbound(*out.begin());
  EXPECT_EQ(shown.exitCode, 0) << shown.output << shown.errorOutput;
  // The packet header's date is the time of the run.
  ExpectFile("outbound.txt", MaskAfter(shown.output, "\n  Date:         ", 19, "YYYY-MM-DD HH:MM:SS"));

  if (vorlix::e2e::ArchiveAttributeIsFixed()) {
    // Sent messages keep the attribute there and would go again; the double
    // shows that the scan clears it.
    std::printf("wine keeps the archive attribute of every file: the second SCAN is not tried\n");
    return;
  }
  // Sent messages are not sent again.
  for (const char* file : {"NB/FIDO/CZPROG/65A5A001.CNB", "NB/FIDO/R50SYSOP/65A5A002.CNB"}) {
    EXPECT_FALSE(ArchiveBit(inst_.Path(file))) << file;
  }
  RunResult again = inst_.Run({"SCAN"}, kCzech);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(Outbound(), out) << "a second SCAN sends nothing";
}

TEST(SampleFilesTest, CommittedBinaryFilesAreWhatTheWriterMakes) {
  Installation scratch;
  Installation tool;
  PlaceTool(tool, "vorlix-make-sample");
  RunResult r = tool.Run({scratch.dir()});
  ASSERT_EQ(r.exitCode, 0) << r.errorOutput;
  for (const char* file : {"pmgate.sys", "IN/65A59C01.pkt", "IN/65A59C02.pkt", "NB/FIDO/CZPROG/65A5A001.CNB",
                           "NB/FIDO/R50SYSOP/65A5A002.CNB"}) {
    EXPECT_EQ(scratch.Read(file), ReadFile(kSample / file)) << file << ": run build/vorlix-make-sample examples/pmail";
    if (!vorlix::e2e::ArchiveAttributeIsFixed()) {
      EXPECT_EQ(ArchiveBit(scratch.Path(file)), ArchiveBit(kSample / file)) << file;
    }
  }
}

}  // namespace
