// vorlix-pkt as a sysop uses it: the sample packets shown in full, damaged
// packets reported with their offsets and exit code 1, open and usage errors
// with exit code 2, and nothing raw or secret on the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using vorlix::testing::SamplePacketHeader;

const std::string kSample = VORLIX_SOURCE_DIR "/examples/pmail/";
const std::string kExpected = VORLIX_SOURCE_DIR "/examples/expected/";

// An installation whose program link is the packet tool, so the harness
// runs vorlix-pkt in it with the fixed environment (LANG=C: bytes unchanged).
class PktToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(inst_.binary());
    std::filesystem::create_symlink(VORLIX_BINARY_DIR "/vorlix-pkt", inst_.binary());
  }
  RunResult Show(const std::vector<std::string>& files) { return inst_.Run(files); }
  // Writes a packet and shows it.
  RunResult ShowPacket(const std::string& bytes) {
    inst_.Write("p.pkt", bytes);
    return Show({"p.pkt"});
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::string LastLine(const std::string& output) {
    std::vector<std::string> lines = Installation::Lines(output);
    return lines.empty() ? "" : lines.back();
  }

  Installation inst_;
};

TEST_F(PktToolTest, SamplePacketsAreShownInFull) {
  for (const char* name : {"65A59C01.pkt", "65A59C02.pkt"}) {
    inst_.Write(std::string("IN/") + name, ReadFile(kSample + "IN/" + name));
    RunResult r = Show({std::string("IN/") + name});
    EXPECT_EQ(r.exitCode, 0) << name << r.errorOutput;
    EXPECT_EQ(r.output, ReadFile(kExpected + "pkt/" + name + ".txt")) << name;
    EXPECT_EQ(r.errorOutput, "");
  }
}

// A packet of two messages; the cases cut or spoil it at known offsets.
const std::string kFirstTexts("All\0Jan Novak\0Hello\0", 20);
const std::string kFirstBody = "AREA:TEST\r\x01MSGID: 2:5020/7 1\rHi\r";
const std::string kSecondTexts("Sysop\0Petr\0Netmail\0", 19);
const size_t kSecond = 58 + 34 + kFirstTexts.size() + kFirstBody.size() + 1;
const size_t kSecondBody = kSecond + 34 + kSecondTexts.size();

std::string TwoMessages() {
  return PacketBuilder()
      .Message("All", "Jan Novak", "Hello", kFirstBody)
      .Message("Sysop", "Petr", "Netmail", "Line\r")
      .End()
      .bytes;
}

TEST_F(PktToolTest, StructuralFaultsAreReportedWithTheirOffsets) {
  const std::string good = TwoMessages();
  const size_t second = kSecond;
  const size_t secondBody = kSecondBody;
  std::string otherType = good;
  otherType.insert(second, std::string("\x05\x00", 2) + std::string(32, 'x'));
  const struct {
    const char* what;
    std::string bytes;
    std::string fault;  // the fault line expected
    std::string lastLine;
  } cases[] = {
      {"empty file", "", "+++ Fault at byte 0: packet header cut short: 0 of 58 bytes",
       "Damaged packet: 1 fault, 0 messages read"},
      {"short header", good.substr(0, 30), "+++ Fault at byte 30: packet header cut short: 30 of 58 bytes",
       "Damaged packet: 1 fault, 0 messages read"},
      {"no terminator", good.substr(0, good.size() - 2),
       "+++ Fault at byte " + std::to_string(good.size() - 2) + ": packet terminator missing",
       "Damaged packet: 1 fault, 2 messages read"},
      {"half a terminator", good.substr(0, good.size() - 1),
       "+++ Fault at byte " + std::to_string(good.size() - 1) + ": packet terminator missing",
       "Damaged packet: 1 fault, 2 messages read"},
      {"message header cut", good.substr(0, second + 10),
       "+++ Fault at byte " + std::to_string(second + 10) + ": packed message header cut short: 10 of 34 bytes",
       "Damaged packet: 1 fault, 1 message read"},
      {"to-name without NUL", good.substr(0, second + 34 + 3),
       "+++ Fault at byte " + std::to_string(second + 34) + ": message text without its NUL at the end of the file",
       "Damaged packet: 1 fault, 1 message read"},
      {"body without NUL", good.substr(0, secondBody + 3),
       "+++ Fault at byte " + std::to_string(secondBody) + ": message body without its NUL at the end of the file",
       "Damaged packet: 1 fault, 1 message read"},
      {"bytes after the terminator", good + "junk",
       "+++ Fault at byte " + std::to_string(good.size()) + ": 4 bytes after the packet terminator",
       "Damaged packet: 1 fault, 2 messages read"},
      {"unknown message type", otherType,
       "+++ Fault at byte " + std::to_string(second) + ": packed message type 5 passed over",
       "Damaged packet: 1 fault, 2 messages read"},
  };
  for (const auto& c : cases) {
    RunResult r = ShowPacket(c.bytes);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output << r.errorOutput;
    std::vector<std::string> lines = Installation::Lines(r.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.fault), lines.end()) << c.what << "\n" << r.output;
    EXPECT_EQ(LastLine(r.output), c.lastLine) << c.what;
  }
}

TEST_F(PktToolTest, IncompleteMessageIsShownAsFarAsItGoes) {
  const std::string good = TwoMessages();
  RunResult r = ShowPacket(good.substr(0, good.size() - 3));  // the second body loses its NUL
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> lines = Installation::Lines(r.output);
  auto incomplete = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find(", incomplete") != std::string::npos; });
  ASSERT_NE(incomplete, lines.end()) << r.output;
  EXPECT_EQ(*incomplete, "Message 2 at byte " + std::to_string(kSecond) + ", incomplete");
  EXPECT_NE(r.output.find("  Subject:      Netmail\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  |Line\n"), std::string::npos) << r.output;
}

TEST_F(PktToolTest, PasswordIsNeverShown) {
  RunResult set = ShowPacket(PacketBuilder(SamplePacketHeader("TOPSECR")).End().bytes);
  EXPECT_EQ(set.exitCode, 0) << set.output;
  EXPECT_NE(set.output.find("  Password:     set\n"), std::string::npos) << set.output;
  EXPECT_EQ(set.output.find("TOPSECR"), std::string::npos) << set.output;
  EXPECT_EQ(LastLine(set.output), "End of packet at byte 60: 0 messages, sound");

  RunResult none = ShowPacket(PacketBuilder().End().bytes);
  EXPECT_NE(none.output.find("  Password:     none\n"), std::string::npos) << none.output;
}

TEST_F(PktToolTest, ControlBytesAreMadeVisibleAndCodePageTextKept) {
  const std::string body = "AREA:X\r\x01PID: e\x1b[2J\r\x07\x7f tab\there\r\x8D\xA7\xFD\rlf\nin line\r\nnext\r";
  RunResult r = ShowPacket(PacketBuilder()
                               .Message("A\x1b]0;x\x07", "B",
                                        "S\x9b"
                                        "1m",
                                        body)
                               .End()
                               .bytes);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (char c : r.output) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (u >= 32 && u != 127)) << "raw byte " << int(u) << " in\n" << r.output;
  }
  for (const char* line :
       {"  To:           A^[]0;x^G\n",
        "  Subject:      S\x9b"
        "1m\n",
        "  |^APID: e^[[2J\n", "  |^G^? tab^Ihere\n", "  |\x8D\xA7\xFD\n", "  |lf^Jin line\n", "  |next\n"}) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin\n" << r.output;
  }
}

TEST_F(PktToolTest, UsageAndOpenErrorsGiveTwo) {
  RunResult none = Show({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.errorOutput.find("Usage: vorlix-pkt"), std::string::npos) << none.errorOutput;
  EXPECT_EQ(none.output, "");

  RunResult help = Show({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: vorlix-pkt"), std::string::npos);

  RunResult option = Show({"-x"});
  EXPECT_EQ(option.exitCode, 2);
  EXPECT_NE(option.errorOutput.find("unknown option -x"), std::string::npos) << option.errorOutput;

  inst_.Mkdir("adir");
  static const struct {
    const char* file;
    std::string error;
  } errors[] = {
      {"missing.pkt", "vorlix-pkt: cannot open missing.pkt (DOS error 2)\n"},
      {"nodir/x.pkt", "vorlix-pkt: cannot open nodir/x.pkt (DOS error 3)\n"},
      {"adir", "vorlix-pkt: cannot open adir (DOS error 5)\n"},
  };
  for (const auto& e : errors) {
    RunResult r = Show({e.file});
    EXPECT_EQ(r.exitCode, 2) << e.file;
    EXPECT_EQ(r.errorOutput, e.error);
    EXPECT_EQ(r.output, "") << e.file;
  }
}

TEST_F(PktToolTest, SeveralFilesGiveTheWorstExitCode) {
  inst_.Write("good.pkt", TwoMessages());
  inst_.Write("bad.pkt", TwoMessages().substr(0, 100));
  RunResult r = Show({"good.pkt", "bad.pkt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("2 messages, sound\n\nPacket bad.pkt, 100 bytes\n"), std::string::npos) << r.output;
  EXPECT_EQ(Show({"bad.pkt", "missing.pkt", "good.pkt"}).exitCode, 2);
  // "--" lets a file name begin with "-".
  inst_.Write("-odd.pkt", TwoMessages());
  EXPECT_EQ(Show({"--", "-odd.pkt"}).exitCode, 0);
}

}  // namespace
