// Text files, packed date-times and the pure helpers of the POSIX backend.
#include "platform/platform.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_fake.h"
#include "platform/posix/posix_backend.h"

namespace vorlix {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> Lines(const std::string& bytes) {
    fake_.WriteFile("t.txt", bytes);
    std::unique_ptr<TextReader> reader;
    EXPECT_EQ(OpenTextRead(fake_.Path("t.txt"), &reader), kDosOk);
    std::vector<std::string> lines;
    std::string line;
    int error = -1;
    while (reader->ReadLine(&line, &error)) lines.push_back(line);
    EXPECT_EQ(error, kDosOk);
    EXPECT_FALSE(reader->ReadLine(&line)) << "stays at its end";
    EXPECT_EQ(reader->Close(), kDosOk);
    return lines;
  }
  testing::FakePlatform fake_;
};

TEST_F(TextFileTest, LineEndsAndEndOfFileMark) {
  using L = std::vector<std::string>;
  static const struct {
    const char* name;
    std::string bytes;
    L expected;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", L{"a", "b"}},
      {"lf", "a\nb\n", L{"a", "b"}},
      {"lone cr", "a\rb\r", L{"a", "b"}},
      {"mixed and empty", "a\r\n\n\r\rb", L{"a", "", "", "", "b"}},
      {"no last end", "a\r\nlast", L{"a", "last"}},
      {"ctrl-z ends", std::string("a\r\nb\x1a" "c\r\nd\r\n"), L{"a", "b"}},
      {"ctrl-z alone", std::string("\x1a" "junk"), L{}},
      {"empty", "", L{}},
      {"nul kept", std::string("a\0b\n", 4), L{std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.bytes), c.expected) << c.name;
  }
}

TEST_F(TextFileTest, LinesAcrossBufferRefills) {
  // A CR LF split by a refill of the 64 KB buffer is still one line end.
  std::string first(65535, 'x');
  std::string bytes = first + "\r\n" + std::string(70000, 'y') + "\rz";
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1].size(), 70000u);
  EXPECT_EQ(lines[2], "z");
}

TEST_F(TextFileTest, EachReaderReadsOnlyItsOwnFile) {
  // A finished reader hands its buffer on: the bytes of the file before must not show.
  using L = std::vector<std::string>;
  EXPECT_EQ(Lines(std::string(5000, 'x') + "\r\nsecond\r\n"), (L{std::string(5000, 'x'), "second"}));
  EXPECT_EQ(Lines("c"), L{"c"});
  EXPECT_EQ(Lines(""), L{});
  // A reader closed before its end still holds what it had read ahead.
  fake_.WriteFile("u.txt", "one\r\ntwo\r\n");
  std::unique_ptr<TextReader> early;
  ASSERT_EQ(OpenTextRead(fake_.Path("u.txt"), &early), kDosOk);
  std::string line;
  ASSERT_TRUE(early->ReadLine(&line));
  EXPECT_EQ(early->Close(), kDosOk);
  EXPECT_EQ(Lines("z\r\n"), L{"z"});
  ASSERT_TRUE(early->ReadLine(&line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(early->ReadLine(&line));
}

TEST_F(TextFileTest, WrittenLinesEndWithCrLf) {
  std::unique_ptr<ByteFile> f;
  ASSERT_EQ(Os().files().Open(fake_.Path("out.txt"), OpenMode::kCreate, &f), kDosOk);
  ASSERT_EQ(WriteTextLine(*f, "Subject: x"), kDosOk);
  ASSERT_EQ(WriteTextLine(*f, ""), kDosOk);
  ASSERT_EQ(f->Close(), kDosOk);
  EXPECT_EQ(fake_.ReadFile("out.txt"), "Subject: x\r\n\r\n");
  std::unique_ptr<TextReader> reader;
  EXPECT_EQ(OpenTextRead(fake_.Path("none.txt"), &reader), kDosFileNotFound);
  EXPECT_EQ(reader, nullptr);
}

TEST(PosixBackendTest, DiskFullIsAWriteError) {
  std::unique_ptr<ByteFile> f;
  if (Os().files().Open("/dev/full", OpenMode::kReadWrite, &f) != kDosOk) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(f->Write("message", 7), kDosWriteFault);
  EXPECT_EQ(WriteTextLine(*f, "line"), kDosWriteFault);
}

TEST(PosixBackendTest, ProgramPathFromArguments) {
  char name[] = "./some/vorlix";
  char* argv[] = {name, nullptr};
  SetProgramArguments(1, argv);
  EXPECT_EQ(Os().host().ProgramPath(), posix::CurrentDirectory() + "/some/vorlix");
  SetProgramArguments(0, nullptr);
  EXPECT_EQ(Os().host().ProgramPath(), posix::ProgramPathOfProcess());
  EXPECT_EQ(Os().host().ProgramPath()[0], '/');
}

TEST(DosErrorTest, TableOfHostErrors) {
  static const struct {
    int err;
    posix::IoStep step;
    int expected;
  } cases[] = {
      {ENOTDIR, posix::IoStep::kPath, 3},  {ENAMETOOLONG, posix::IoStep::kPath, 3},
      {ELOOP, posix::IoStep::kPath, 3},    {EMFILE, posix::IoStep::kPath, 4},
      {ENFILE, posix::IoStep::kPath, 4},   {EACCES, posix::IoStep::kPath, 5},
      {EPERM, posix::IoStep::kPath, 5},    {EROFS, posix::IoStep::kPath, 5},
      {EISDIR, posix::IoStep::kPath, 5},   {ETXTBSY, posix::IoStep::kPath, 5},
      {EBADF, posix::IoStep::kPath, 6},    {ENOMEM, posix::IoStep::kPath, 8},
      {EEXIST, posix::IoStep::kPath, 80},  {ENOSPC, posix::IoStep::kPath, 101},
      {EDQUOT, posix::IoStep::kPath, 101}, {EXDEV, posix::IoStep::kPath, 31},
      {EIO, posix::IoStep::kRead, 100},    {EIO, posix::IoStep::kWrite, 101},
      {ENOSPC, posix::IoStep::kWrite, 101}, {ENOENT, posix::IoStep::kPath, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::ErrnoToDos(c.err, c.step), c.expected) << "errno " << c.err;
  }
  EXPECT_EQ(posix::ErrnoToDos(ENOENT, posix::IoStep::kPath, "/tmp/surely-missing-file"), 2);
  EXPECT_EQ(posix::ErrnoToDos(ENOENT, posix::IoStep::kPath, "/surely/missing/dir/file"), 3);
}

TEST(MatchPatternTest, WholeNameWildcardsIgnoringCase) {
  static const struct {
    const char* pattern;
    const char* name;
    bool expected;
  } cases[] = {
      {"*.pkt", "1234ABCD.PKT", true}, {"*.pkt", "1234abcd.pkt", true}, {"*.pkt", "x.pkt.bak", false},
      {"*.*", "README", true},         {"*.*", "a.b.c", true},          {"*", "anything", true},
      {"????????.CNB", "00000001.cnb", true}, {"????????.CNB", "0000001.cnb", false},
      {"A*B*C", "AxxBxxBxxC", true},   {"A*B*C", "AxxBxxBxxD", false},  {"nb.id", "NB.ID", true},
      {"*.MO?", "x.mon", true},        {"*.MO?", "x.mo", false},        {"ab*.*", "abc", true},
      {"*.cnb", "cnb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::MatchPattern(c.pattern, c.name), c.expected) << c.pattern << " ~ " << c.name;
  }
}

TEST(NetworkFormTest, NetworkMountsGiveHostNames) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "//admin/sys /mnt/sys cifs rw 0 0\n"
      "//other/data/sub /mnt/sys/deep smb3 rw 0 0\n"
      "files:/export/mail /srv/mail nfs4 rw 0 0\n"
      "tmpfs /mnt/sys\\040x tmpfs rw 0 0\n";
  static const struct {
    const char* resolved;
    const char* expected;
  } cases[] = {
      {"/home/pmail", "/home/pmail"},
      {"/mnt/sys/PMAIL/NB", "\\\\admin\\sys\\PMAIL\\NB"},
      {"/mnt/sys", "\\\\admin\\sys"},
      {"/mnt/system", "/mnt/system"},
      {"/mnt/sys/deep/x", "\\\\other\\data\\sub\\x"},
      {"/srv/mail/JNOVAK", "\\\\files\\export\\mail\\JNOVAK"},
      {"/mnt/sys x/y", "/mnt/sys x/y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::NetworkForm(c.resolved, mounts), c.expected) << c.resolved;
  }
}

TEST(ProgramPathTest, AbsoluteArgumentOrPathSearch) {
  testing::FakePlatform fake(testing::Storage::kDisk);  // PATH is searched on the disk
  fake.MakeDir("bin");
  fake.WriteFile("bin/vorlix", "#!/bin/sh\n");
  fake.WriteFile("bin/plain", "data");
  ASSERT_EQ(Os().files().SetAttributes(fake.Path("bin/vorlix"), kAttrArchive), kDosOk);  // owner x bit
  const std::string bin = fake.Path("bin");
  static const struct {
    std::string argv0;
    std::string expected;
  } cases[] = {
      {"/usr/local/bin/vorlix", "/usr/local/bin/vorlix"},
      {"./vorlix", "/srv/pmail/vorlix"},
      {"../pmail/./vorlix", "/srv/pmail/vorlix"},
      {"vorlix", bin + "/vorlix"},
      {"plain", "plain"},
      {"missing", "missing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::ProgramPathFrom(c.argv0, "/srv/pmail", "/nonexistent:" + bin), c.expected) << c.argv0;
  }
}

TEST(ConsoleBytesTest, ControlBytesOnTerminalsAndUtf8) {
  const std::string text = std::string("a\x1b[2Jb\x7f\t\xe1", 9);
  EXPECT_EQ(posix::ConsoleBytes(text, 437, false, false), text);
  EXPECT_EQ(posix::ConsoleBytes(text, 437, false, true), std::string("a?[2Jb??\xe1"));
  // Control bytes are replaced before the conversion, so none reaches it.
  EXPECT_EQ(posix::ConsoleBytes(text, 437, true, true), "a?[2Jb??\xc3\x9f");
  EXPECT_EQ(posix::ConsoleBytes("\xe1", 437, true, false), "\xc3\x9f");
  for (const char* codeset : {"UTF-8", "utf8", "Utf-8"}) EXPECT_TRUE(posix::IsUtf8Codeset(codeset)) << codeset;
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-2", ""}) EXPECT_FALSE(posix::IsUtf8Codeset(codeset)) << codeset;
}

}  // namespace
}  // namespace vorlix
