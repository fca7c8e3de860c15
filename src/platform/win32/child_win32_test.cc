// Child programs and the run lock between real processes. The child is this
// test program itself, started with the helper test below and a role in
// VORLIX_CHILD_ROLE.
#include <windows.h>

// After <windows.h>, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_backend.h"

namespace vorlix {
namespace {

// Exercises RunChild, the quoting helpers and LockWholeFile with real processes. A test names a
// role in the environment, which the child inherits, and restarts this executable with a filter
// that picks one disabled test. That test acts out the role and ends in ExitProcess, so gtest's
// closing report is not reached in the child. Answers come back through the pipe whose handle
// number stands first in the payload. The fixture gives the tests a scratch directory as drive T:,
// while the child roles get full host paths instead.
constexpr const char* kHelperFilter = "--gtest_filter=Win32ChildHelper.DISABLED_Run";
constexpr const char* kHelperDisabled = "--gtest_also_run_disabled_tests";

// Only DOS_DRIVE_T is set in this context; any other name reads as unset. The lock roles pass an
// empty value because their paths are already host paths.
host::PathContext ContextWith(std::string driveT) {
  return host::PathContext{[driveT](const std::string& name, std::string* value) {
                             if (name != "DOS_DRIVE_T") return false;
                             *value = driveT;
                             return true;
                           },
                           {}};
}

// Splits a line with Windows' own parser, which makes it an independent check on QuoteArgument.
// The array and its strings are one allocation, so a single LocalFree releases both.
std::vector<std::string> Arguments(const wchar_t* commandLine) {
  int n = 0;
  wchar_t** argv = ::CommandLineToArgvW(commandLine, &n);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) {
    std::string a;
    EXPECT_TRUE(win32::AnsiFromWide(argv[i], &a));
    args.push_back(a);
  }
  ::LocalFree(argv);
  return args;
}

// RunChild passes the handle as decimal text, and an inherited handle has the same value in the
// child as in the parent.
HANDLE HandleOf(const std::string& number) { return reinterpret_cast<HANDLE>(std::stoull(number)); }

// The result of the write is not looked at: in the "long" role the parent may stop reading and
// close its end while the child still writes.
void Answer(const std::string& handle, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(HandleOf(handle), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// What the child does: its arguments after the two helper flags are the
// payload, the first of them (but for "hold") the answer handle.
TEST(Win32ChildHelper, DISABLED_Run) {
  std::string role;
  // Without a role the test has to skip, since going on would reach ExitProcess and end a normal
  // run that includes disabled tests.
  if (!win32::ProcessEnv("VORLIX_CHILD_ROLE", &role)) GTEST_SKIP() << "runs only as a child of the tests below";
  const std::vector<std::string> all = Arguments(::GetCommandLineW());
  // Three entries go: the program name and the two gtest flags. The min keeps the iterator within
  // a shorter list.
  const std::vector<std::string> payload(all.begin() + std::min<size_t>(3, all.size()), all.end());
  if (role == "echo") {
    std::string text;
    // Starts at 1 to pass over the handle. An empty argument still shows: "-n", "", "255" becomes
    // "-n||255".
    for (size_t i = 1; i < payload.size(); ++i) text += (i > 1 ? "|" : "") + payload[i];
    // The NUL is added as a one-character string because a literal would end there. ReadAnswer
    // must stop at it, so "ignored" may not turn up in an answer.
    Answer(payload[0], text + std::string(1, '\0') + "ignored");
  } else if (role == "long") {
    // 800 bytes in pieces of 8. The expected cut at 255 falls inside a piece, after 31 whole ones
    // and 7 letters.
    for (int i = 0; i < 100; ++i) Answer(payload[0], "abcdefgh");
  } else if (role == "silent") {
    ::ExitProcess(3);
  } else if (role == "inherited") {
    DWORD flags = 0;
    // The number is looked up in the child's own handle table, so the call fails when the parent's
    // handle was not inherited.
    Answer(payload[0], ::GetHandleInformation(HandleOf(payload[1]), &flags) ? "open" : "closed");
  } else if (role == "daemon") {
    Answer(payload[0], "early");
    // A grandchild that keeps the answer pipe open long after the child ends.
    ::SetEnvironmentVariableW(L"VORLIX_CHILD_ROLE", L"sleep");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The same command line starts the helper again, now in the "sleep" role. Inheriting handles
    // gives it the write end of the pipe, so the pipe has a writer after this process exits.
    std::wstring line = ::GetCommandLineW();
    ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  } else if (role == "sleep") {
    ::Sleep(5000);
  } else if (role == "lock") {
    std::unique_ptr<FileLock> lock;
    Answer(payload[0], std::to_string(int{win32::LockWholeFile(payload[1], ContextWith(""), &lock)}));
  } else if (role == "hold") {
    std::unique_ptr<FileLock> lock;
    // Keeps the lock until the process is killed; if the lock is refused, the child simply exits.
    if (win32::LockWholeFile(payload[0], ContextWith(""), &lock) == kDosOk) ::Sleep(INFINITE);
  }
  ::ExitProcess(0);
}

class Win32ChildTest : public ::testing::Test {
 protected:
  Win32ChildTest() {
    namespace fs = std::filesystem;
    // Process id and tick count keep test programs running side by side out of each other's
    // directory.
    dir_ = (fs::temp_directory_path() /
            ("vorlix-child-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64())))
               .string();
    fs::create_directories(dir_);
  }
  ~Win32ChildTest() override {
    ::SetEnvironmentVariableW(L"VORLIX_CHILD_ROLE", nullptr);
    // With an error_code a failed removal is not thrown out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  // Runs this program in `role` with `args` after the answer argument.
  DosError Run(const std::string& role, std::vector<std::string> args, std::string* answer) {
    std::wstring wide;
    EXPECT_TRUE(win32::WideFromAnsi(role, &wide));
    ::SetEnvironmentVariableW(L"VORLIX_CHILD_ROLE", wide.c_str());
    // RunChild replaces kAnswerBufferArgument with the handle number, which makes it payload[0];
    // `args` therefore start at payload[1].
    args.insert(args.begin(), {kHelperFilter, kHelperDisabled, kAnswerBufferArgument});
    return win32::RunChild(win32::ProgramPathOfProcess(), args, ContextWith(dir_), answer);
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void Write(const std::string& name, const std::string& bytes) {
    std::unique_ptr<ByteFile> f;
    ASSERT_EQ(win32::OpenFile("T:\\" + name, OpenMode::kCreate, ContextWith(dir_), &f), kDosOk);
    ASSERT_EQ(f->Write(bytes.data(), bytes.size()), kDosOk);
    ASSERT_EQ(f->Close(), kDosOk);
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(std::filesystem::path(dir_) / name); }

  std::string dir_;
};

TEST_F(Win32ChildTest, ArgumentsArriveUninterpreted) {
  static const char* names[] = {
      "JNOVAK", "Jan Novak", "a'b\"c",      "$(touch pwned);`x`|&>y", "*",  "-x", "",
      "%PATH%", "tab\there", "C:\\PMAIL\\", "back\\\\\"slash",        "\"", "\\", "a & del pwned ^| b",
  };
  for (const char* name : names) {
    // The old text must be gone afterwards, as RunChild clears the answer first.
    std::string answer = "stale";
    ASSERT_EQ(Run("echo", {"-n", name, "255"}, &answer), kDosOk) << name;
    EXPECT_EQ(answer, std::string("-n|") + name + "|255") << name;
  }
  EXPECT_FALSE(Exists("pwned"));
}

TEST_F(Win32ChildTest, QuotingReadsBackAsWindowsReadsIt) {
  const std::vector<std::vector<std::string>> lists = {
      {"plain", "two words", ""},
      {"trailing\\", "trailing space\\", "\\\\server\\share\\"},
      {"q\"uote", "\\\"", "\\\\\"", "a\\\\b"},
      {"\t", "new\nline", "  "},
  };
  for (const auto& args : lists) {
    std::wstring line;
    ASSERT_TRUE(win32::WideFromAnsi(win32::CommandLineOf("C:\\Program Files\\Q\\QUERY.EXE", args), &line));
    std::vector<std::string> expected = {"C:\\Program Files\\Q\\QUERY.EXE"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(Arguments(line.c_str()), expected) << win32::CommandLineOf("QUERY.EXE", args);
  }
}

TEST_F(Win32ChildTest, AnswerEndsAtNulOrCloseAndIsCut) {
  // In order: an answer ended by NUL, one cut at the limit, one ended by the pipe closing without
  // a byte, and one whose pipe a grandchild still holds. "silent" exits with 3 and still expects
  // kDosOk, because RunChild does not report the exit code.
  static const struct {
    const char* role;
    size_t size;
    const char* start;
  } cases[] = {
      {"echo", 1, "x"},
      {"long", 255, "abcdefgh"},
      {"silent", 0, ""},
      {"daemon", 5, "early"},
  };
  for (const auto& c : cases) {
    std::string answer;
    ASSERT_EQ(Run(c.role, {"x"}, &answer), kDosOk) << c.role;
    EXPECT_EQ(answer.size(), c.size) << c.role;
    EXPECT_EQ(answer.substr(0, std::string(c.start).size()), c.start) << c.role;
  }
}

TEST_F(Win32ChildTest, OnlyTheAnswerHandleIsInherited) {
  const std::wstring path = std::filesystem::path(dir_ + "\\open.txt").wstring();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Inheritable on purpose: CreateProcessW would pass it on if the handle list in Start did not
  // name the permitted handles.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string answer;
  EXPECT_EQ(Run("inherited", {std::to_string(reinterpret_cast<uintptr_t>(h))}, &answer), kDosOk);
  EXPECT_EQ(answer, "closed") << "an inheritable handle of the gateway reached the child";
  ::CloseHandle(h);
}

TEST_F(Win32ChildTest, BatchFilesAreRefused) {
  Write("QUERY.BAT", "echo x > pwned\r\n");
  Write("query.cmd", "echo x > pwned\r\n");
  // Letter case and a trailing dot and space must not hide the extension.
  for (const char* program : {"T:\\QUERY.BAT", "T:\\query.bat", "T:\\QUERY.BAT. ", "T:\\QUERY.CMD"}) {
    std::string answer = "x";
    EXPECT_EQ(win32::RunChild(program, {"-n", "a & echo y > pwned"}, ContextWith(dir_), &answer), kDosAccessDenied)
        << program;
    EXPECT_EQ(answer, "");
  }
  std::string answer;
  // ResolveProgram adds only .exe and .com, and a path with a separator is not looked up in the
  // search path.
  EXPECT_EQ(win32::RunChild("T:\\QUERY", {}, ContextWith(dir_), &answer), kDosFileNotFound) << "no .bat appended";
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_TRUE(win32::IsBatchProgram("C:\\Q\\Query.Bat"));
  EXPECT_FALSE(win32::IsBatchProgram("C:\\BAT\\QUERY.EXE"));
  EXPECT_FALSE(win32::IsBatchProgram("C:\\Q\\QUERYBAT"));
}

TEST_F(Win32ChildTest, ProgramThatCannotStart) {
  // An existing regular file gets past ResolveProgram, so the error comes from CreateProcessW
  // itself.
  Write("NOTEXEC.EXE", "data, no program");
  std::string answer = "x";
  EXPECT_EQ(win32::RunChild("T:\\MISSING.EXE", {"a"}, ContextWith(dir_), &answer), kDosFileNotFound);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(win32::RunChild("T:\\NODIR\\MISSING.EXE", {"a"}, ContextWith(dir_), &answer), kDosPathNotFound);
  EXPECT_EQ(win32::RunChild("T:\\NOTEXEC.EXE", {"a"}, ContextWith(dir_), &answer), 11) << "invalid format";
  EXPECT_EQ(win32::RunChild("T:\\", {"a"}, ContextWith(dir_), &answer), kDosAccessDenied) << "a directory";
}

TEST_F(Win32ChildTest, OneLockHolderAtATime) {
  const std::string path = "T:\\VORLIX.LCK";
  std::unique_ptr<FileLock> lock, second;
  ASSERT_EQ(win32::LockWholeFile(path, ContextWith(dir_), &lock), kDosOk);
  EXPECT_TRUE(Exists("VORLIX.LCK")) << "made when missing";
  EXPECT_EQ(win32::LockWholeFile(path, ContextWith(dir_), &second), kDosLockViolation) << "another handle";
  std::string answer;
  // The lower-case name means the same file to Windows, so the lock must hold for it too.
  ASSERT_EQ(Run("lock", {dir_ + "\\vorlix.lck"}, &answer), kDosOk);
  EXPECT_EQ(answer, std::to_string(int{kDosLockViolation})) << "another process";
  lock.reset();
  ASSERT_EQ(Run("lock", {dir_ + "\\VORLIX.LCK"}, &answer), kDosOk);
  EXPECT_EQ(answer, "0") << "let go";
  EXPECT_EQ(win32::LockWholeFile("T:\\MISSING\\VORLIX.LCK", ContextWith(dir_), &lock), kDosPathNotFound);
}

TEST_F(Win32ChildTest, KilledHolderLetsGo) {
  ::SetEnvironmentVariableW(L"VORLIX_CHILD_ROLE", L"hold");
  std::wstring line;
  // No answer argument here, so the lock path is payload[0]. Run would not do: RunChild waits for
  // the child to end, and this one ends only when killed.
  ASSERT_TRUE(win32::WideFromAnsi(
      win32::CommandLineOf(win32::ProgramPathOfProcess(), {kHelperFilter, kHelperDisabled, dir_ + "\\VORLIX.LCK"}),
      &line));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
  std::unique_ptr<FileLock> lock;
  DosError rc = kDosOk;
  // Until the holder has it.
  for (int i = 0; i < 300; ++i) {
    rc = win32::LockWholeFile("T:\\VORLIX.LCK", ContextWith(dir_), &lock);
    if (rc == kDosLockViolation) break;
    // Lets go at once, since the holder tries for the lock just once. The loop gives it up to 300
    // waits of 50 ms, about 15 seconds.
    lock.reset();
    ::Sleep(50);
  }
  EXPECT_EQ(rc, kDosLockViolation);
  ::TerminateProcess(holder.hProcess, 9);
  ::WaitForSingleObject(holder.hProcess, INFINITE);
  ::CloseHandle(holder.hProcess);
  ::CloseHandle(holder.hThread);
  EXPECT_EQ(win32::LockWholeFile("T:\\VORLIX.LCK", ContextWith(dir_), &lock), kDosOk)
      << "Windows let the dead holder's lock go";
}

}  // namespace
}  // namespace vorlix
