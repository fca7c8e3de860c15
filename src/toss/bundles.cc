// Unpacking ARCmail bundles into the inbound directory.
#include "toss/bundles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "base/text.h"
#include "durable/commit_record.h"
#include "platform/platform.h"
#include "report/output.h"
#include "toss/packet_commit.h"
#include "toss/toss_context.h"

namespace vorlix {

namespace {

// A packet header is 58 bytes; bytes 18-19 hold the packet type 2.
constexpr size_t kPacketHeaderBytes = 58;
// Names tried for a packet whose own name is taken by another packet.
constexpr uint32_t kFreshNamesMax = 1000;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void Report(const std::string& line) {
  ReportError(line);
  if (LogOpen()) {
    WriteLogLine(line);
    FlushLog();
  }
}

std::string ErrorText(int rc) { return "error " + std::to_string(rc); }

// The files left in the work directory (by a killed run, or a failed bundle) go.
bool EmptyWorkDirectory(const std::string& work) {
  std::vector<FoundFile> left;
  DosError rc = Os().files().FindFiles(work + "\\*", kAttrReadOnly | kAttrArchive | kAttrHidden | kAttrSystem, &left);
  if (rc == kDosPathNotFound) {
    rc = Os().files().MakeDirectory(work);
    if (rc != kDosOk && rc != kDosFileExists) {
      Report("+++ Bundle directory " + work + " cannot be made (" + ErrorText(rc) + "): no bundle opened");
      return false;
    }
    return true;
  }
  if (rc != kDosOk) {
    Report("+++ Bundle directory " + work + " cannot be read (" + ErrorText(rc) + "): no bundle opened");
    return false;
  }
  for (const FoundFile& f : left) {
    if (DosError e = Os().files().Remove(work + "\\" + f.name); e != kDosOk) {
      Report("+++ Bundle directory " + work + ": " + f.name + " cannot be removed (" + ErrorText(e) +
             "): no bundle opened");
      return false;
    }
  }
  return true;
}

// Whether the file holds a type 2 packet header.
bool LooksLikePacket(const std::string& path) {
  std::unique_ptr<ByteFile> file;
  if (Os().files().Open(path, OpenMode::kRead, &file) != kDosOk) return false;
  unsigned char head[kPacketHeaderBytes];
  size_t got = 0;
  const bool read = file->Read(head, sizeof head, &got) == kDosOk;
  (void)file->Close();  // read only
  return read && got == sizeof head && head[18] == 2 && head[19] == 0;
}

bool SameBytes(const std::string& a, const std::string& b) {
  uint64_t sizeA = 0, hashA = 0, sizeB = 0, hashB = 0;
  return HashFile(a, &sizeA, &hashA) == kDosOk && HashFile(b, &sizeB, &hashB) == kDosOk && sizeA == sizeB &&
         hashA == hashB;
}

// The k-th name tried for a packet of the bundle: its own name first, then
// names of a sequence fixed by the bundle and member, so that a run that
// unpacks the bundle again finds the packets it moved before.
std::string CandidateName(const std::string& bundle, const std::string& member, uint32_t k) {
  if (k == 0) return member;
  const std::string key = Lowered(bundle) + "/" + member;
  uint64_t h = Fnv1a(key.data(), key.size());
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(h + k));
  return std::string(text) + ".pkt";
}

struct Unpacked {
  std::string member;  // its name in the work directory and in the bundle
};

// Moves one unpacked packet into the inbound directory; false on an error (reported).
bool MovePacket(const std::string& directory, const std::string& work, const std::string& bundle,
                const std::string& member) {
  const std::string from = work + "\\" + member;
  for (uint32_t k = 0; k < kFreshNamesMax; ++k) {
    const std::string to = directory + "\\" + CandidateName(bundle, member, k);
    DosError rc = Os().files().Rename(from, to);
    if (rc == kDosOk) return true;
    if (rc != kDosFileExists) {
      Report("+++ Bundle " + bundle + ": packet " + member + " cannot be moved (" + ErrorText(rc) + ")");
      return false;
    }
    if (SameBytes(from, to)) {
      // Moved by a run that was stopped before the bundle went.
      (void)Os().files().Remove(from);  // the work directory is emptied again at the next bundle
      return true;
    }
  }
  Report("+++ Bundle " + bundle + ": no free name for packet " + member);
  return false;
}

void SetBundleAside(const std::string& directory, const std::string& bundle, const std::string& reason) {
  std::string badName;
  DosError rc = SetPacketAside(directory, bundle, &badName);
  if (rc == kDosOk) {
    Report("+++ Bundle " + bundle + " " + reason + ", renamed to " + badName);
  } else {
    Report("+++ Bundle " + bundle + " " + reason + ", kept (rename " + ErrorText(rc) + ")");
  }
}

enum class BundleOutcome { kDone, kSetAside, kStays, kStop };

BundleOutcome UnpackBundle(const std::string& directory, const std::string& work, const std::string& bundle) {
  const std::string path = directory + "\\" + bundle;
  std::vector<ArchiveMember> members;
  ArchiveResult listed = ListArchive(path, &members);
  if (listed.status == ArchiveStatus::kCannotOpen) {
    Report("+++ Bundle " + bundle + " " + listed.reason + ", kept");
    return BundleOutcome::kStays;
  }
  if (!listed.ok()) {
    SetBundleAside(directory, bundle, listed.reason);
    return BundleOutcome::kSetAside;
  }
  // Every member is checked before one is written: a bundle is used whole or not at all.
  std::vector<std::string> names;
  for (const ArchiveMember& m : members) {
    if (!m.regular || !IsPacketMemberName(m.name)) {
      SetBundleAside(directory, bundle, "holds a member that is not a packet (\"" + Cut(m.name, 80) + "\")");
      return BundleOutcome::kSetAside;
    }
    const std::string name = Lowered(m.name);
    for (const std::string& seen : names) {
      if (seen == name) {
        SetBundleAside(directory, bundle, "holds packet " + name + " twice");
        return BundleOutcome::kSetAside;
      }
    }
    names.push_back(name);
  }
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string target = work + "\\" + names[i];
    ArchiveResult r = ExtractMember(path, i, target, kArchiveMemberBytesMax);
    if (!r.ok()) {
      if (r.status == ArchiveStatus::kWriteFailed || r.status == ArchiveStatus::kCannotOpen) {
        Report("+++ Bundle " + bundle + ": " + names[i] + " " + r.reason + ", kept");
        return BundleOutcome::kStays;
      }
      SetBundleAside(directory, bundle, r.reason);
      return BundleOutcome::kSetAside;
    }
    if (!LooksLikePacket(target)) {
      SetBundleAside(directory, bundle, "holds a member that is not a packet (\"" + names[i] + "\")");
      return BundleOutcome::kSetAside;
    }
  }
  // In name order, as the packets are tossed.
  std::vector<std::string> order = names;
  std::sort(order.begin(), order.end());
  for (const std::string& name : order) {
    if (!MovePacket(directory, work, bundle, name)) return BundleOutcome::kStop;
  }
  // The new names are durable before the bundle goes: otherwise a lost
  // power could lose both.
  if (DosError rc = Os().files().SyncDirectory(directory); rc != kDosOk) {
    Report("+++ Bundle " + bundle + ": inbound directory cannot be synced (" + ErrorText(rc) + ")");
    return BundleOutcome::kStop;
  }
  if (DosError rc = Os().files().Remove(path); rc != kDosOk) {
    Report("+++ Bundle " + bundle + " cannot be deleted (" + ErrorText(rc) + "): nothing tossed");
    return BundleOutcome::kStop;
  }
  (void)Os().files().SyncDirectory(directory);  // a bundle back after a power loss is unpacked again, and passed over
  Diag("# bundle " + bundle + ": " + std::to_string(order.size()) + " packets");
  return BundleOutcome::kDone;
}

}  // namespace

bool IsBundleName(std::string_view name) {
  const std::string n = Lowered(name);
  const size_t dot = n.rfind('.');
  if (dot == std::string::npos || dot == 0 || n.size() - dot != 4) return false;
  const std::string ext = n.substr(dot + 1);
  if (ext == "zip") return true;
  static const char* const kDays[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
  const char last = ext[2];
  if (!((last >= '0' && last <= '9') || (last >= 'a' && last <= 'z'))) return false;
  for (const char* day : kDays) {
    if (ext.compare(0, 2, day) == 0) return true;
  }
  return false;
}

bool IsPacketMemberName(std::string_view name) {
  const std::string n = Lowered(name);
  if (n.size() < 5 || n.size() > 12 || n.compare(n.size() - 4, 4, ".pkt") != 0) return false;
  for (size_t i = 0; i + 4 < n.size(); ++i) {
    if (!IsNameChar(n[i])) return false;
  }
  return true;
}

bool UnpackBundles(TossContext& t, const std::string& directory) {
  (void)t;
  std::vector<FoundFile> found;
  if (Os().files().FindFiles(directory + "\\*", kAttrReadOnly | kAttrArchive, &found) != kDosOk) return true;
  std::vector<std::string> bundles;
  for (const FoundFile& f : found) {
    if (IsBundleName(f.name)) bundles.push_back(f.name);
  }
  if (bundles.empty()) return true;
  if (!ArchivesSupported()) {
    Report("+++ " + std::to_string(bundles.size()) + " bundles left in the inbound directory: this build opens none");
    return true;
  }
  const std::string work = directory + "\\" + kBundleWorkDirectory;
  for (const std::string& bundle : bundles) {
    if (!EmptyWorkDirectory(work)) return true;  // bare packets are still tossed
    if (UnpackBundle(directory, work, bundle) == BundleOutcome::kStop) {
      (void)EmptyWorkDirectory(work);
      return false;
    }
  }
  (void)EmptyWorkDirectory(work);  // nothing of a bundle stays in it
  return true;
}

}  // namespace vorlix
