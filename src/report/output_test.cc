#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_state.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {
namespace {

const std::string kDashes(42, '-');

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOutput();
  }
  void TearDown() override { ResetOutput(); }

  // Runs `body`, which must end the process; returns the exit code.
  template <typename Body>
  int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const testing::ExitCalled& e) {
      return e.code;
    }
    ADD_FAILURE() << "the run did not end";
    return -1;
  }

  testing::FakePlatform fake_;
  std::string logFile_;  // the configured name, emptied when the log cannot be had
};

TEST_F(OutputTest, LogIsAppendedToWithANewBannerBlock) {
  fake_.WriteFile("VORLIX.LOG", "earlier run\r\n");
  logFile_ = fake_.Path("VORLIX.LOG");
  EXPECT_EQ(OpenLogFile(logFile_), 0);
  ASSERT_TRUE(LogOpen());
  WriteLogBanner("21 Dec 1994 16:03:58");
  WriteLogLine("  a packet line");
  CloseLogFile();
  EXPECT_FALSE(LogOpen());
  EXPECT_EQ(fake_.ReadFile("VORLIX.LOG"),
            "earlier run\r\n\r\n Vorlix v0.21\xE1   21 Dec 1994 16:03:58\r\n" + kDashes + "\r\n  a packet line\r\n");
  EXPECT_EQ(fake_.console, "");
}

TEST_F(OutputTest, MissingLogIsCreated) {
  logFile_ = fake_.Path("NEW.LOG");
  SetDiagnostics(true);
  EXPECT_EQ(OpenLogFile(logFile_), 0);
  WriteLogBanner("21 Dec 1994 16:03:58");
  CloseLogFile();
  EXPECT_EQ(fake_.ReadFile("NEW.LOG"), "\r\n Vorlix v0.21\xE1   21 Dec 1994 16:03:58\r\n" + kDashes + "\r\n");
  EXPECT_EQ(fake_.console, "# LogFile=" + fake_.Path("NEW.LOG") + "  ioerror=0\n");
}

TEST_F(OutputTest, LogInMissingDirectoryIsDisabledSilently) {
  logFile_ = fake_.Path("NODIR/X.LOG");
  EXPECT_EQ(OpenLogFile(logFile_), 3);
  EXPECT_FALSE(LogOpen());
  EXPECT_EQ(logFile_, "");
  WriteLogBanner("21 Dec 1994 16:03:58");
  WriteLogLine("lost on purpose");
  CloseLogFile();
  EXPECT_EQ(fake_.console, "");
  EXPECT_FALSE(fake_.Exists("NODIR"));

  SetDiagnostics(true);
  logFile_ = fake_.Path("NODIR/X.LOG");
  OpenLogFile(logFile_);
  EXPECT_EQ(fake_.console, "# LogFile=" + fake_.Path("NODIR/X.LOG") + "  ioerror=3\n");
}

TEST_F(OutputTest, DiagnosticFileIsWrittenInPiecesWithCrLf) {
  ASSERT_EQ(RedirectOutput(fake_.Path("diag.txt")), 0);
  int writesBefore = fake_.writeCalls;
  ShowLine("first");
  WriteOutputText("pro");
  WriteOutputText("gress");
  WriteOutputLine("");
  ShowText("a\xE1");  // bytes reach the file unchanged
  ShowLine("b");
  EXPECT_EQ(fake_.writeCalls, writesBefore);  // nothing written per line
  FlushOutput();
  EXPECT_EQ(fake_.ReadFile("diag.txt"),
            "first\r\nprogress\r\na\xE1"
            "b\r\n");
  EXPECT_EQ(fake_.console, "");
}

TEST_F(OutputTest, ManyLinesAllArrive) {
  ASSERT_EQ(RedirectOutput(fake_.Path("diag.txt")), 0);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "# line " + NumberText(i);
    WriteOutputLine(line);
    expected += line + "\r\n";
  }
  FlushOutput();
  EXPECT_EQ(fake_.ReadFile("diag.txt"), expected);
}

TEST_F(OutputTest, StopRunFinishesTheRegisteredWorkOnceAndFirst) {
  std::vector<std::string> done;
  FinishOnStop([&] {
    done.push_back("first");
    ShowLine("finishing");
  });
  // A stop raised by the work itself ends the process without running it again.
  FinishOnStop([&] {
    done.push_back("second");
    StopRun();
  });
  FinishOnStop([&] { done.push_back("never"); });
  EXPECT_EQ(ExitCodeOf([] { StopRun(); }), kExitRunErrors);
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(fake_.console, "finishing\n");

  // A fresh start forgets the work of the run before.
  ResetOutput();
  done.clear();
  EXPECT_EQ(ExitCodeOf([] { StopRun(); }), kExitRunErrors);
  EXPECT_TRUE(done.empty());
}

TEST_F(OutputTest, ConsoleLinesTakeTheConsoleFormOthersStayAsTheyAre) {
  ShowLine("plain");
  SetConsoleForm([](std::string_view text) { return "<" + std::string(text) + ">"; });
  ShowText("a");
  ShowLine("b");
  WriteOutputLine("c");
  Diag("d");
  ResetOutput();  // the console's alphabet outlives a reset of the channels
  ShowLine("e");
  SetConsoleForm(nullptr);
  EXPECT_EQ(fake_.console, "plain\n<a><b>\nc\n<e>\n");
}

TEST_F(OutputTest, StopRunFlushesEveryChannel) {
  ASSERT_EQ(RedirectOutput(fake_.Path("diag.txt")), 0);
  logFile_ = fake_.Path("X.LOG");
  ASSERT_EQ(OpenLogFile(logFile_), 0);
  ShowLine("last words");
  WriteLogLine("logged");
  EXPECT_EQ(ExitCodeOf([] { StopRun(); }), kExitRunErrors);
  EXPECT_EQ(fake_.ReadFile("diag.txt"), "last words\r\n");
  EXPECT_EQ(fake_.ReadFile("X.LOG"), "logged\r\n");
}

TEST_F(OutputTest, InternalErrorEndsTheRunAsAFailure) {
  EXPECT_EQ(ExitCodeOf([] { InternalError("Heap Error"); }), kExitRunErrors);
  EXPECT_EQ(fake_.console, "+++ internal error: Heap Error\n");
}

TEST_F(OutputTest, ShowInternalErrorLetsTheRunGoOn) {
  ShowInternalError("query program failed");
  ShowLine("next");
  EXPECT_EQ(fake_.console, "+++ internal error: query program failed\nnext\n");
  EXPECT_EQ(ExitCodeOf([] { EndRun(); }), kExitRunErrors) << "the run goes on, but did not do all its work";
}

// Only the lines that report errors make the end of a run one with errors;
// a reset starts clean.
TEST_F(OutputTest, ErrorsReportedDecideTheExitCode) {
  logFile_ = fake_.Path("X.LOG");
  ASSERT_EQ(OpenLogFile(logFile_), 0);
  ShowLine("+++ looks like an error, but is a message line");
  WriteLogLine("logged");
  EXPECT_EQ(ExitCodeOf([] { EndRun(); }), kExitDone);
  static const struct {
    const char* name;
    void (*report)();
    bool logged;
  } reports[] = {
      {"ShowError", [] { ShowError("+++ bad"); }, false},
      {"ReportError", [] { ReportError("+++ bad"); }, true},
      {"ShowOpenError", [] { ShowOpenError(2, "X"); }, false},
  };
  for (const auto& r : reports) {
    ResetOutput();
    fake_.console.clear();
    fake_.WriteFile("X.LOG", "");
    logFile_ = fake_.Path("X.LOG");
    ASSERT_EQ(OpenLogFile(logFile_), 0);
    r.report();
    EXPECT_EQ(ExitCodeOf([] { EndRun(); }), kExitRunErrors) << r.name;
    EXPECT_NE(fake_.console.find("+++ "), std::string::npos) << r.name;
    EXPECT_EQ(fake_.ReadFile("X.LOG").find("+++ bad") != std::string::npos, r.logged) << r.name;
  }
}

TEST_F(OutputTest, FailedWritesStopWithTheDosError) {
  // diagnostic file: the stop's own line reaches the console instead
  ASSERT_EQ(RedirectOutput(fake_.Path("diag.txt")), 0);
  ShowLine("x");
  fake_.FailWrite(0, kDosWriteFault);
  EXPECT_EQ(ExitCodeOf([] { FlushOutput(); }), kDosWriteFault);
  EXPECT_EQ(fake_.console, "+++ Input/output error 101\n");

  // log
  ResetOutput();
  fake_.console.clear();
  logFile_ = fake_.Path("X.LOG");
  ASSERT_EQ(OpenLogFile(logFile_), 0);
  WriteLogLine("packet line");
  fake_.FailWrite(0, kDosWriteFault);
  EXPECT_EQ(ExitCodeOf([] { FlushLog(); }), kDosWriteFault);
  EXPECT_EQ(fake_.console, "+++ Input/output error 101\n");
}

TEST_F(OutputTest, AnOrderlyStopThatCannotWriteTheLogIsNoSuccess) {
  logFile_ = fake_.Path("X.LOG");
  ASSERT_EQ(OpenLogFile(logFile_), 0);
  WriteLogLine("packet line");
  fake_.FailWrite(0, kDosWriteFault);
  EXPECT_EQ(ExitCodeOf([] { StopRun(); }), kDosWriteFault);
  EXPECT_EQ(fake_.console, "+++ Input/output error 101\n");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(OutputTest, ExhaustedMemoryIsAHeapError) {
  InstallHeapErrorStop();
  EXPECT_EQ(ExitCodeOf([] {
              void* p = ::operator new(static_cast<size_t>(1) << 62);
              ::operator delete(p);
            }),
            kExitRunErrors);
  EXPECT_EQ(fake_.console, "+++ internal error: Heap Error\n");
}
#endif

}  // namespace
}  // namespace vorlix
