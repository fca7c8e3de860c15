// Broken and hostile archives, each refused by every reader of the build the
// same way; and the built-in reader against libarchive on archives cut short
// or changed at every byte.
#if VORLIX_HAVE_BUILTIN_ZIP

#include "archive/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/testing/reader_fixture.h"
#include "archive/testing/zip_builder.h"
#include "archive/testing/zip_writer.h"

namespace vorlix {
namespace {

using testing::kUnixDirectory;
using testing::kUnixLink;
using testing::RawMember;
using testing::WriteRawZip;

// Parameterised by reader: the fixture supplies List and Put, and a TEST_P here runs once for each
// entry of testing::ArchiveReaders().
class HostileZipTest : public testing::ReaderFixture {};

// Sets only name, bytes and zeros; the other fields keep RawMember's defaults, and a test changes
// just the one or two that its case is about.
RawMember M(std::string name, std::string bytes, uint64_t zeros = 0) {
  RawMember m;
  m.name = std::move(name);
  m.bytes = std::move(bytes);
  m.zeros = zeros;
  return m;
}

// Puts names, order and file type into one string, so a single comparison checks the whole
// listing. A member without a name still shows, as "[]".
std::string Members(const std::vector<ArchiveMember>& members) {
  std::string text;
  for (const ArchiveMember& m : members) text += "[" + m.name + (m.regular ? "" : " (not a file)") + "]";
  return text;
}

// Lets a failed expectation print words instead of numbers. The switch has no default, so a
// compiler can warn when a status is added; a value outside the enum gives "?".
const char* StatusName(ArchiveStatus s) {
  switch (s) {
    case ArchiveStatus::kOk: return "ok";
    case ArchiveStatus::kUnavailable: return "unavailable";
    case ArchiveStatus::kCannotOpen: return "cannot open";
    case ArchiveStatus::kDamaged: return "damaged";
    case ArchiveStatus::kTooMany: return "too many";
    case ArchiveStatus::kTooBig: return "too big";
    case ArchiveStatus::kNoMember: return "no member";
    case ArchiveStatus::kWriteFailed: return "write failed";
  }
  return "?";
}

TEST_P(HostileZipTest, EachArchiveIsTakenOrRefusedAsItShouldBe) {
  const std::string packet(3000, 'p');
  const std::string good = WriteRawZip({M("a.pkt", packet), M("b.pkt", "bb")});
  RawMember stored = M("s.pkt", packet);
  stored.method = 0;
  RawMember described = M("d.pkt", packet);
  // This flag says that the CRC-32 and sizes follow the data in a descriptor, so a reader can't
  // count on the local header for them.
  described.flags = 0x0008;
  RawMember badCrc = M("a.pkt", packet);
  badCrc.crcChange = 1;
  RawMember shortSize = M("a.pkt", packet);
  shortSize.sizeChange = -1;
  RawMember encrypted = M("a.pkt", packet);
  encrypted.flags = 0x0001;
  // Only the start looks like bzip2. A reader that does know method 12 must therefore fail on the
  // data, and both kinds of reader end at kDamaged.
  RawMember bzip2 = M("a.pkt", "BZh91AY&SY not really");
  bzip2.method = 12;
  RawMember directory = M("in/", "");
  directory.method = 0;
  directory.external = kUnixDirectory;
  RawMember dosDirectory = M("IN", "");
  // The name has no slash, so only the DOS attribute marks it as a directory; the listing is
  // expected to add the slash and give "IN/".
  dosDirectory.method = 0;
  dosDirectory.host = 0;
  dosDirectory.external = 0x10;
  RawMember link = M("l.pkt", "a.pkt");
  link.method = 0;
  link.external = kUnixLink;
  // The name holds a single backslash, which is expected to come back as "/" because the member's
  // host is DOS.
  RawMember dosPath = M("IN\\A.PKT", "x");
  dosPath.host = 0;
  dosPath.external = 0x20;
  RawMember wide = M("w.pkt", packet);
  wide.zip64 = true;
  RawMember otherName = M("a.pkt", packet);
  // The central directory keeps a.pkt while the local header says z.pkt; the listing must show the
  // latter.
  otherName.localName = "z.pkt";
  // One character over the limit, so it is listed as "[]". Its substr(1) is exactly at the limit
  // and must be kept whole, which tests both sides of the bound.
  const std::string longName(kArchiveMemberNameMax + 1, 'n');
  // libarchive reads an archive whose central directory is broken at its
  // start as one without members, which must not pass for an empty bundle.
  const std::string one = WriteRawZip({M("a.pkt", "x")});
  std::string brokenCentral = one;
  // Changes the third byte of the first central header's signature; "PK" before it stays.
  brokenCentral[one.find("PK\x01\x02") + 2] = 'X';
  std::string wrongCentralSize = one;
  // Without a comment the end record is the last 22 bytes, and the central directory's size starts
  // 12 bytes into it. XOR with a nonzero value changes the low byte whatever it was.
  wrongCentralSize[one.size() - 22 + 12] ^= 0x7f;

  // Rows hold for every reader alike. Of the cuts, the one by 30 bytes takes the 22-byte end
  // record and the last 8 bytes of the central directory, while the one by 5 leaves 17 bytes of
  // the end record.
  const struct {
    const char* what;
    std::string bytes;
    ArchiveStatus status;
    std::string members;  // when kOk
  } cases[] = {
      {"deflated members", good, ArchiveStatus::kOk, "[a.pkt][b.pkt]"},
      {"a stored member", WriteRawZip({stored}), ArchiveStatus::kOk, "[s.pkt]"},
      {"sizes in a data descriptor", WriteRawZip({described, M("b.pkt", "b")}), ArchiveStatus::kOk, "[d.pkt][b.pkt]"},
      {"ZIP64 records, as Info-ZIP writes from a pipe", WriteRawZip({wide, M("b.pkt", "b")}, "", "", true),
       ArchiveStatus::kOk, "[w.pkt][b.pkt]"},
      {"a self-extractor's stub before it, a comment after",
       WriteRawZip({M("a.pkt", "x")}, std::string(5000, 'M'), "made by hand"), ArchiveStatus::kOk, "[a.pkt]"},
      {"directory members", WriteRawZip({directory, dosDirectory, M("in/a.pkt", "x")}), ArchiveStatus::kOk,
       "[in/ (not a file)][IN/ (not a file)][in/a.pkt]"},
      {"a link", WriteRawZip({link}), ArchiveStatus::kOk, "[l.pkt (not a file)]"},
      {"a DOS path", WriteRawZip({dosPath}), ArchiveStatus::kOk, "[IN/A.PKT]"},
      {"the local header's name counts", WriteRawZip({otherName}), ArchiveStatus::kOk, "[z.pkt]"},
      {"a name too long is no name", WriteRawZip({M(longName, "x"), M(longName.substr(1), "y")}), ArchiveStatus::kOk,
       "[][" + longName.substr(1) + "]"},
      {"a bad CRC", WriteRawZip({badCrc}), ArchiveStatus::kDamaged, ""},
      {"a size that does not match", WriteRawZip({shortSize}), ArchiveStatus::kDamaged, ""},
      {"an encrypted member", WriteRawZip({encrypted}), ArchiveStatus::kDamaged, ""},
      {"method 12", WriteRawZip({bzip2}), ArchiveStatus::kDamaged, ""},
      {"cut in a member", good.substr(0, 40), ArchiveStatus::kDamaged, ""},
      {"cut in the central directory", good.substr(0, good.size() - 30), ArchiveStatus::kDamaged, ""},
      {"cut in the end record", good.substr(0, good.size() - 5), ArchiveStatus::kDamaged, ""},
      {"a broken central directory", brokenCentral, ArchiveStatus::kDamaged, ""},
      {"a wrong size of the central directory", wrongCentralSize, ArchiveStatus::kDamaged, ""},
      {"no members", WriteRawZip({}, "", "comment"), ArchiveStatus::kDamaged, ""},
      {"only the end record", WriteRawZip({}), ArchiveStatus::kDamaged, ""},
      {"a bomb", WriteRawZip({M("a.pkt", "", kArchiveMemberBytesMax + 1)}), ArchiveStatus::kTooBig, ""},
  };
  for (const auto& c : cases) {
    std::vector<ArchiveMember> members;
    ArchiveResult r = List(Put(c.bytes), &members);
    // StatusName returns a char pointer; making one side a std::string compares the text, not the
    // addresses.
    EXPECT_EQ(StatusName(r.status), std::string(StatusName(c.status))) << c.what << ": " << r.reason;
    // Members are compared only on success, since a refused archive may leave those listed before
    // the failure in the vector.
    if (c.status == ArchiveStatus::kOk) {
      EXPECT_EQ(Members(members), c.members) << c.what;
    } else {
      EXPECT_FALSE(r.reason.empty()) << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileZipTest, ::testing::ValuesIn(testing::ArchiveReaders()), testing::ReaderName);

#if VORLIX_HAVE_LIBARCHIVE

// What a reader makes of an archive: the listing and every member's bytes.
std::string ReadAll(const testing::ArchiveReader& reader, testing::MemoryFiles& fake, const std::string& bytes) {
  fake.WriteFile("b.su0", bytes);
  std::vector<ArchiveMember> members;
  ArchiveResult r = reader.list(fake.Path("b.su0"), &members);
  // The members are included even when listing fails, so two readers must also agree on how far
  // they got. A bad CRC in the first member gives "damaged [a.pkt]" from the built-in reader.
  std::string seen = std::string(StatusName(r.status)) + " " + Members(members);
  if (!r.ok()) return seen;
  for (size_t i = 0; i < members.size(); ++i) {
    (void)fake.Remove("out");
    // The target must not exist at this point, because ZipExtractMember opens it with kCreateNew.
    // The bound is far above the bases' members, which hold at most 50 bytes.
    ArchiveResult x = reader.extract(fake.Path("b.su0"), i, fake.Path("out"), 100000);
    seen += std::string(" ") + StatusName(x.status) + (x.ok() ? ":" + fake.ReadFile("out") : "");
  }
  return seen;
}

TEST(BuiltInZipReaderTest, GivesWhatLibarchiveGives) {
  testing::MemoryFiles fake;
  // Both readers are named directly, since this test needs the pair side by side and not one per
  // run.
  const testing::ArchiveReader libarchive{"Libarchive", ListArchive, ExtractMember};
  const testing::ArchiveReader builtIn{"BuiltIn", ZipListArchive, ZipExtractMember};
  RawMember described = M("d.pkt", std::string(40, 'd'));
  described.flags = 0x0008;
  RawMember stored = M("s.pkt", "stored");
  stored.method = 0;
  RawMember directory = M("in/", "");
  directory.method = 0;
  directory.external = kUnixDirectory;
  RawMember wide = M("w.pkt", "wide");
  wide.zip64 = true;
  RawMember dosPath = M("IN\\A.PKT", "x");
  dosPath.host = 0;
  dosPath.external = 0x20;
  RawMember link = M("l.pkt", "w.pkt");
  link.method = 0;
  link.external = kUnixLink;
  // Kept small because the work grows with their length: a base of n bytes gives n + 1 cuts and 3n
  // changed copies, so 300 bytes make 1201 variants, each read by both readers.
  const std::string bases[] = {
      WriteRawZip({wide, dosPath, link}, "", "", true),
      testing::BuildZip({{"a.pkt", "first"}, {"B.PKT", std::string(50, 'b')}, {"dir/", "", true}}),
      WriteRawZip({described, stored, directory}),
      WriteRawZip({M("x.pkt", "x")}, "stub", "comment"),
  };
  int differences = 0;
  for (const std::string& base : bases) {
    std::vector<std::string> variants;
    std::vector<std::string> labels;
    // Runs from the empty file up to and including the whole base, so the unchanged archive is
    // compared too.
    for (size_t n = 0; n <= base.size(); ++n) {
      variants.push_back(base.substr(0, n));
      labels.push_back("cut to " + std::to_string(n) + " of " + std::to_string(base.size()));
    }
    for (size_t i = 0; i < base.size(); ++i) {
      // Flips the lowest bit, the highest bit, then all eight: 0x50 becomes 0x51, 0xd0 and 0xaf.
      // None is zero, so a variant always differs from its base.
      for (int change : {0x01, 0x80, 0xff}) {
        std::string v = base;
        v[i] = static_cast<char>(v[i] ^ change);
        variants.push_back(v);
        labels.push_back("byte " + std::to_string(i) + " of " + std::to_string(base.size()) + " ^ " + std::to_string(change));
      }
    }
    for (size_t k = 0; k < variants.size(); ++k) {
      const std::string& v = variants[k];
      const std::string want = ReadAll(libarchive, fake, v);
      const std::string got = ReadAll(builtIn, fake, v);
      // The counter rises on every mismatch but not on a match, as && skips it then. Only the
      // first 39 are printed, while the count goes on.
      if (want != got && ++differences < 40) {
        ADD_FAILURE() << "libarchive: " << want << "\nbuilt-in:   " << got << "\n" << labels[k];
      }
    }
  }
  // Reports the full number of mismatches, including those past the printing limit.
  EXPECT_EQ(differences, 0);
}

#endif  // VORLIX_HAVE_LIBARCHIVE

}  // namespace
}  // namespace vorlix

#endif  // VORLIX_HAVE_BUILTIN_ZIP
