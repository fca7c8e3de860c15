#include "archive/testing/zip_builder.h"

#if VORLIX_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

#include <vector>

#include "archive/testing/zip_writer.h"

namespace vorlix::testing {

#if VORLIX_HAVE_LIBARCHIVE

namespace {

int Collect(struct archive*, void*) { return ARCHIVE_OK; }

la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t n) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), n);
  return static_cast<la_ssize_t>(n);
}

}  // namespace

std::string BuildZip(const std::vector<ZipMember>& members) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_bytes_in_last_block(a, 1);  // no padding after the archive
  archive_write_open(a, &out, Collect, Append, Collect);
  const std::vector<char> zeros(1 << 20, 0);
  for (const ZipMember& m : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, m.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, m.directory ? 0 : static_cast<la_int64_t>(m.bytes.size() + m.zeros));
    archive_write_header(a, e);
    if (!m.directory) {
      archive_write_data(a, m.bytes.data(), m.bytes.size());
      for (uint64_t left = m.zeros; left > 0;) {
        size_t n = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
        archive_write_data(a, zeros.data(), n);
        left -= n;
      }
    }
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

#elif VORLIX_HAVE_BUILTIN_ZIP

std::string BuildZip(const std::vector<ZipMember>& members) {
  std::vector<RawMember> raw;
  for (const ZipMember& m : members) {
    RawMember r;
    r.name = m.name;
    if (m.directory) {
      r.method = 0;
      r.external = kUnixDirectory;
    } else {
      r.bytes = m.bytes;
      r.zeros = m.zeros;
    }
    raw.push_back(std::move(r));
  }
  return WriteRawZip(raw);
}

#else

std::string BuildZip(const std::vector<ZipMember>&) { return ""; }

#endif

}  // namespace vorlix::testing
