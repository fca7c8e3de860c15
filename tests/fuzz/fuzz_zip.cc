// The built-in ZIP reader on any file: listing and extracting every member
// with a small bound. It never lists more members or longer names than its
// bounds allow, never writes more than the bound it is given, and leaves no
// file behind when an extraction fails. With VORLIX_FUZZ_COMPARE=1 in the
// environment (and libarchive in the build), the listing must also be what
// libarchive's reader gives, status and members, where the names are ASCII.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_reader.h"
#include "fuzz_support.h"

namespace {

using vorlix::fuzz::Broken;
using vorlix::fuzz::Scratch;

constexpr uint64_t kMost = 1 << 16;
constexpr size_t kExtractedMax = 8;  // members extracted per input

#if VORLIX_HAVE_LIBARCHIVE
std::string Listing(vorlix::ArchiveStatus status, const std::vector<vorlix::ArchiveMember>& members) {
  std::string text = std::to_string(static_cast<int>(status));
  for (const vorlix::ArchiveMember& m : members) text += "|" + m.name + (m.regular ? "" : "/");
  return text;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorlix::fuzz::ResetAll();
  vorlix::testing::FakePlatform& fake = Scratch();
  vorlix::fuzz::EmptyScratch();
  fake.WriteFile("b.zip", vorlix::fuzz::Text(data, size));
  const std::string path = fake.Path("b.zip");

  std::vector<vorlix::ArchiveMember> members;
  vorlix::ArchiveResult listed = vorlix::ZipListArchive(path, &members);
  if (members.size() > vorlix::kArchiveMembersMax) Broken("more members than the bound");
  for (const vorlix::ArchiveMember& m : members) {
    if (m.name.size() > vorlix::kArchiveMemberNameMax) Broken("a name longer than the bound");
  }
  if (!listed.ok() && listed.reason.empty()) Broken("a refusal without a reason");

#if VORLIX_HAVE_LIBARCHIVE
  // Names beyond ASCII are left out: libarchive converts a name marked
  // UTF-8 to the locale (and refuses the archive where it cannot), the
  // built-in reader gives every name as stored.
  static const bool compare = std::getenv("VORLIX_FUZZ_COMPARE") != nullptr;
  bool ascii = true;
  for (const vorlix::ArchiveMember& m : members) {
    for (char c : m.name) ascii = ascii && (c & 0x80) == 0;
  }
  if (compare && ascii) {
    std::vector<vorlix::ArchiveMember> theirs;
    vorlix::ArchiveResult r = vorlix::ListArchive(path, &theirs);
    const std::string want = Listing(r.status, theirs) + " (" + r.reason + ")";
    const std::string got = Listing(listed.status, members) + " (" + listed.reason + ")";
    if (Listing(r.status, theirs) != Listing(listed.status, members)) {
      std::fprintf(stderr, "libarchive: %s\nbuilt-in:   %s\n", want.c_str(), got.c_str());
      Broken("libarchive lists it otherwise");
    }
  }
#endif

  if (!listed.ok()) return 0;
  for (size_t i = 0; i < members.size() && i < kExtractedMax; ++i) {
    vorlix::ArchiveResult r = vorlix::ZipExtractMember(path, i, fake.Path("out"), kMost);
    if (r.ok()) {
      if (!fake.Exists("out")) Broken("an extracted member is missing");
      if (fake.ReadFile("out").size() > kMost) Broken("more written than the bound");
      if (fake.Remove(fake.Path("out")) != vorlix::kDosOk) Broken("an extracted member cannot be removed");
    } else {
      if (fake.Exists("out")) Broken("a failed extraction left its file");
      if (r.status == vorlix::ArchiveStatus::kOk || r.reason.empty()) Broken("a refusal without a reason");
    }
  }
  return 0;
}
