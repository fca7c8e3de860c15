// vorlix-pkt as a sysop uses it: the sample packets shown in full, damaged
// packets reported with their offsets and exit code 1, open and usage errors
// with exit code 2, and nothing raw or secret on the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using vorlix::testing::SamplePacketHeader;

// Both directories come from the source tree through a macro, which must be a string literal for
// the joining to compile. They end in a slash because the tests append "IN/" or "pkt/" directly.
const std::string kSample = VORLIX_SOURCE_DIR "/examples/pmail/";
const std::string kExpected = VORLIX_SOURCE_DIR "/examples/expected/";

// An installation whose program link is the packet tool, so the harness
// runs vorlix-pkt in it with the fixed environment (LANG=C: bytes unchanged).
class PktToolTest : public ::testing::Test {
 protected:
  // Runs before each test body. Whatever stands at the binary path is replaced by vorlix-pkt, so a
  // later inst_.Run starts the packet tool. The ASSERT is fatal in SetUp, so if the tool cannot be
  // installed the test body is skipped rather than run against some other program.
  void SetUp() override {
    std::filesystem::remove(inst_.binary());
    ASSERT_TRUE(vorlix::e2e::InstallProgram(VORLIX_BINARY_DIR "/" + vorlix::e2e::ProgramFileName("vorlix-pkt"),
                                            inst_.binary()));
  }
  // The list is handed over as the whole argument list, so tests also pass options and "--"
  // through it, not just file names.
  RunResult Show(const std::vector<std::string>& files, const std::map<std::string, std::string>& env = {}) {
    return inst_.Run(files, env);
  }
  // Writes a packet and shows it.
  RunResult ShowPacket(const std::string& bytes) {
    // The name is the same for every call, so a loop over damaged variants replaces the packet
    // each time, and a test that needs two packets side by side must write them itself.
    inst_.Write("p.pkt", bytes);
    return Show({"p.pkt"});
  }
  // Opened in binary so that CR, LF and code page bytes arrive unchanged. A file that cannot be
  // opened gives an empty string, with no error here; the comparison in the caller then fails.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The closing verdict of a report is its last line. Output without lines gives "", because
  // back() on an empty vector is undefined.
  static std::string LastLine(const std::string& output) {
    std::vector<std::string> lines = Installation::Lines(output);
    return lines.empty() ? "" : lines.back();
  }

  // Googletest builds a new fixture object for each test, so packets written by one test are not
  // carried over in this member to the next.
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
// 32 bytes: 10 for the area line, 19 for the MSGID line with its ^A, and 3 for "Hi" with its CR.
// The AREA line makes this message count under TEST in the summary.
const std::string kFirstBody = "AREA:TEST\r\x01MSGID: 2:5020/7 1\rHi\r";
// The length is given because the literal holds NULs; without it the string would stop after
// "Sysop". It must match the literal: 6 + 5 + 8 = 19.
const std::string kSecondTexts("Sysop\0Petr\0Netmail\0", 19);
// Offset of the second message: 58 bytes of packet header, 34 of message header, 20 of texts, 32
// of body and 1 for the body's NUL give 145. The strings used here must be defined above this
// line, since globals of one source file are initialised in order of definition.
const size_t kSecond = 58 + 34 + kFirstTexts.size() + kFirstBody.size() + 1;
// The second body starts after that message's own header and texts: 145 + 34 + 19 = 198.
const size_t kSecondBody = kSecond + 34 + kSecondTexts.size();

// The names and subjects are repeated here as plain arguments, so a change to them must also be
// made in kFirstTexts or kSecondTexts, or the computed offsets no longer fit. The whole packet is
// 206 bytes: the second body fills 198 to 202, its NUL is at 203 and the terminator takes 204 and
// 205.
std::string TwoMessages() {
  return PacketBuilder()
      .Message("All", "Jan Novak", "Hello", kFirstBody)
      .Message("Sysop", "Petr", "Netmail", "Line\r")
      .End()
      .bytes;
}

// Each case has exactly one fault, and the message count tells how far the reader got. A header
// cut short is reported where the file ends, but a text without its NUL is reported where that
// text begins: a packet cut to 201 bytes inside the second body gives byte 198, not 201.
TEST_F(PktToolTest, StructuralFaultsAreReportedWithTheirOffsets) {
  const std::string good = TwoMessages();
  const size_t second = kSecond;
  const size_t secondBody = kSecondBody;
  std::string otherType = good;
  // A record of 34 bytes, as long as a message header, with type 5 in its first two bytes, low
  // byte first. It pushes the real second message from 145 to 179, and the case still expects two
  // messages read, so the reader has to find its way back after the unknown record. The explicit
  // length keeps the zero byte.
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
    // The fault must be a whole line, not part of one, but may stand anywhere in the report; only
    // the verdict has a fixed place, at the end.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.fault), lines.end()) << c.what << "\n" << r.output;
    EXPECT_EQ(LastLine(r.output), c.lastLine) << c.what;
  }
}

TEST_F(PktToolTest, IncompleteMessageIsShownAsFarAsItGoes) {
  const std::string good = TwoMessages();
  // 206 - 3 = 203 bytes, so the text "Line" and its CR are all there and only the NUL and the two
  // terminator bytes are gone.
  RunResult r = ShowPacket(good.substr(0, good.size() - 3));  // the second body loses its NUL
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> lines = Installation::Lines(r.output);
  auto incomplete = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find(", incomplete") != std::string::npos; });
  // Must be an ASSERT: the next line dereferences the iterator, which is not allowed when nothing
  // was found.
  ASSERT_NE(incomplete, lines.end()) << r.output;
  EXPECT_EQ(*incomplete, "Message 2 at byte " + std::to_string(kSecond) + ", incomplete");
  EXPECT_NE(r.output.find("  Subject:      Netmail\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  |Line\n"), std::string::npos) << r.output;
}

TEST_F(PktToolTest, PasswordIsNeverShown) {
  // A packet without messages is the 58-byte header and the 2-byte terminator, hence byte 60 in
  // the last line. It is sound, so the exit code is 0.
  RunResult set = ShowPacket(PacketBuilder(SamplePacketHeader("TOPSECR")).End().bytes);
  EXPECT_EQ(set.exitCode, 0) << set.output;
  EXPECT_NE(set.output.find("  Password:     set\n"), std::string::npos) << set.output;
  EXPECT_EQ(set.output.find("TOPSECR"), std::string::npos) << set.output;
  EXPECT_EQ(LastLine(set.output), "End of packet at byte 60: 0 messages, sound");

  // The counterpart of the case above: a builder used without a header argument gives a packet
  // whose password is reported as none, so "set" is shown to depend on the packet.
  RunResult none = ShowPacket(PacketBuilder().End().bytes);
  EXPECT_NE(none.output.find("  Password:     none\n"), std::string::npos) << none.output;
}

TEST_F(PktToolTest, ControlBytesAreMadeVisibleAndCodePageTextKept) {
  // The body mixes line endings on purpose: CR ends a line, an LF right after a CR adds nothing,
  // and an LF inside a line is a control byte to be made visible.
  const std::string body = "AREA:X\r\x01PID: e\x1b[2J\r\x07\x7f tab\there\r\x8D\xA7\xFD\rlf\nin line\r\nnext\r";
  // The subject literal is split after \x9b because a hex escape takes in every hex digit that
  // follows, and the "1" of "1m" would become part of it.
  RunResult r = ShowPacket(PacketBuilder()
                               .Message("A\x1b]0;x\x07", "B",
                                        "S\x9b"
                                        "1m",
                                        body)
                               .End()
                               .bytes);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (char c : r.output) {
    // Plain char may be signed, and then 0x8D would be negative and fail the test for 32 or more.
    // As unsigned char it is 141 and passes, as code page text should.
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (u >= 32 && u != 127)) << "raw byte " << int(u) << " in\n" << r.output;
  }
  // A control byte is shown as a caret and the character 64 above it: 0x01 becomes ^A, 0x1B
  // becomes ^[ and tab becomes ^I. 0x7F is shown as ^?. Bytes from 0x80 up, such as 0x9B in the
  // subject, stay as they are.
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

  // Help that was asked for goes to standard output with code 0, whereas the same usage text after
  // a mistake goes to the error output with code 2.
  RunResult help = Show({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: vorlix-pkt"), std::string::npos);

  RunResult option = Show({"-x"});
  EXPECT_EQ(option.exitCode, 2);
  EXPECT_NE(option.errorOutput.find("unknown option -x"), std::string::npos) << option.errorOutput;

  // The directory has to exist so that "adir" gives error 5, access denied. "nodir" is
  // deliberately not created: a missing directory in the path gives error 3, a missing file alone
  // gives error 2.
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
    EXPECT_EQ(Installation::Lf(r.errorOutput), e.error);
    EXPECT_EQ(r.output, "") << e.file;
  }
}

TEST_F(PktToolTest, SeveralFilesGiveTheWorstExitCode) {
  inst_.Write("good.pkt", TwoMessages());
  // 100 bytes end inside the first message's from-name: 58 + 34 + 8, where the 8 are "All" with
  // its NUL and "Jan ".
  inst_.Write("bad.pkt", TwoMessages().substr(0, 100));
  RunResult r = Show({"good.pkt", "bad.pkt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("2 messages, sound\n\nPacket bad.pkt, 100 bytes\n"), std::string::npos) << r.output;
  // The unreadable file stands in the middle, so neither the last file's 0 nor the first file's 1
  // may replace the 2. The order of severity is sound 0, damaged 1, not opened 2.
  EXPECT_EQ(Show({"bad.pkt", "missing.pkt", "good.pkt"}).exitCode, 2);
  // "--" lets a file name begin with "-".
  inst_.Write("-odd.pkt", TwoMessages());
  EXPECT_EQ(Show({"--", "-odd.pkt"}).exitCode, 0);
}

// The sample packets in each mode: the headers are the full report without
// its body lines, the summary counts what the toss files per area.
TEST_F(PktToolTest, SamplePacketsInEveryMode) {
  for (const char* name : {"65A59C01.pkt", "65A59C02.pkt"}) {
    inst_.Write(std::string("IN/") + name, ReadFile(kSample + "IN/" + name));
  }
  RunResult headers = Show({"--headers", "IN/65A59C01.pkt"});
  EXPECT_EQ(headers.exitCode, 0) << headers.errorOutput;
  std::string withoutBodies;
  // Builds the expected text from the full report instead of keeping a second sample file. Lines
  // come back without their line end, so it is added again. compare is also fine on lines shorter
  // than three characters, which simply do not match.
  for (const std::string& line : Installation::Lines(ReadFile(kExpected + "pkt/65A59C01.pkt.txt"))) {
    if (line.compare(0, 3, "  |") != 0) withoutBodies += line + "\n";
  }
  EXPECT_EQ(headers.output, withoutBodies);

  RunResult summary = Show({"--summary", "IN/65A59C01.pkt", "IN/65A59C02.pkt"});
  EXPECT_EQ(summary.exitCode, 0) << summary.errorOutput;
  // The byte column counts whole packed messages, so it can be checked against the file size: 352
  // + 748 + 288 + 303 = 1691, plus 58 for the header and 2 for the terminator is 1751. For the
  // second packet 452 + 60 = 512.
  EXPECT_EQ(summary.output,
            "Packet IN/65A59C01.pkt, 1751 bytes\n"
            "  Origin:       2:999/999.0\n"
            "  Destination:  2:999/999.1\n"
            "  Date:         2024-01-15 21:30:02\n"
            "  Packet type:  2, product code 0, revision 0\n"
            "  Password:     set\n"
            "  Messages       Bytes  Area\n"
            "         1         352  BINARIES\n"
            "         2         748  CZ.PROG\n"
            "         1         288  NO.SUCH.AREA\n"
            "         1         303  R50.SYSOP\n"
            "End of packet at byte 1751: 5 messages, sound\n"
            "\n"
            "Packet IN/65A59C02.pkt, 512 bytes\n"
            "  Origin:       2:999/999.0\n"
            "  Destination:  2:999/999.1\n"
            "  Date:         2024-01-15 21:31:40\n"
            "  Packet type:  2, product code 0, revision 0\n"
            "  Password:     set\n"
            "  Messages       Bytes  Area\n"
            "         2         452  (netmail)\n"
            "End of packet at byte 512: 2 messages, sound\n");

  // One line per packet, plain ASCII, the Czech texts read in the code page
  // that their ^ACHRS kludge names.
  RunResult json = Show({"--json", "IN/65A59C01.pkt", "IN/65A59C02.pkt"});
  EXPECT_EQ(json.exitCode, 0) << json.errorOutput;
  std::vector<std::string> objects = Installation::Lines(json.output);
  // Must be an ASSERT, since objects[0] and objects[1] are indexed below.
  ASSERT_EQ(objects.size(), 2u) << json.output;
  for (char c : json.output) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << "byte " << int(static_cast<unsigned char>(c));
  }
  for (const char* part :
       {"{\"file\":\"IN/65A59C01.pkt\",\"size\":1751,\"result\":\"sound\",\"header\":{\"origin\":\"2:999/999.0\"",
        "\"password\":true}", "\"messageCount\":5",
        "\"subject\":\"K\\u00f3dov\\u00e1n\\u00ed \\u010de\\u0161tiny v paketech\"", "\"charset\":\"CP852\"",
        "\"body\":[\"AREA:CZ.PROG\",\"\\u0001MSGID: 2:999/20 65a58c1f\"",
        "\"areas\":[{\"area\":\"BINARIES\",\"messages\":1,\"bytes\":352},", "\"faults\":[]}"}) {
    EXPECT_NE(objects[0].find(part), std::string::npos) << part << "\nin\n" << objects[0];
  }
  // Netmail has no area name. JSON gives null for it, which a script cannot mistake for an area
  // called "(netmail)", the label in the text summary.
  EXPECT_NE(objects[1].find("\"areas\":[{\"area\":null,\"messages\":2,\"bytes\":452}]"), std::string::npos)
      << objects[1];
  EXPECT_EQ(objects[1].find("SAMPLE"), std::string::npos);  // never the password

  // Read back by a JSON parser of its own, when the host has one (a POSIX
  // program, which a Windows build does not start).
#ifndef _WIN32
  if (std::filesystem::exists("/usr/bin/python3")) {
    // Each line is parsed on its own, since the output is one object per packet and not one
    // document. A line that json.loads refuses raises an exception and Python ends with a nonzero
    // code.
    inst_.Write("objects.json", json.output);
    RunResult parsed = inst_.RunProgram(
        "/usr/bin/python3", {"-c", "import json,sys\nfor l in open(sys.argv[1]): json.loads(l)", "objects.json"},
        inst_.dir());
    EXPECT_EQ(parsed.exitCode, 0) << parsed.errorOutput;
  }
#endif

  // Without the bodies, the JSON still tells their length through the line count.
  RunResult headerJson = Show({"--json", "--headers", "IN/65A59C02.pkt"});
  EXPECT_EQ(headerJson.output.find("\"body\""), std::string::npos) << headerJson.output;
  EXPECT_NE(headerJson.output.find("\"lines\":8"), std::string::npos) << headerJson.output;
  RunResult summaryJson = Show({"--json", "--summary", "IN/65A59C02.pkt"});
  // The bracket in the search matters: the area counts also have a "messages" key, but with a
  // number after it, so only the array of messages is ruled out.
  EXPECT_EQ(summaryJson.output.find("\"messages\":["), std::string::npos) << summaryJson.output;
}

// Which code page the texts are shown through: the one asked for, else the
// kludge's, else the country's; other sets are converted into that one.
TEST_F(PktToolTest, TextsAreShownThroughTheirCodePage) {
  const struct {
    const char* what;
    std::string kludge;
    std::string subject;
    std::vector<std::string> options;
    std::string country;  // DOS_COUNTRY; empty: the locale's (437)
    std::string shown;    // the subject on a UTF-8 console
    std::string json;
  } cases[] = {
      {"no kludge, country 437", "", "\x9F", {}, "", "\xC6\x92", "\\u0192"},
      {"no kludge, country 852", "", "\x9F", {}, "42,852", "\xC4\x8D", "\\u010d"},
      {"CHRS CP852 in country 437", "\x01" "CHRS: CP852 2\r", "\x9F", {}, "", "\xC4\x8D", "\\u010d"},
      {"CODEPAGE 866", "\x01" "CODEPAGE: 866\r", "\x8F", {}, "", "\xD0\x9F", "\\u041f"},
      {"asked for over the kludge", "\x01" "CHRS: CP852 2\r", "\x9F", {"--code-page", "437"}, "", "\xC6\x92",
       "\\u0192"},
      {"asked for, the = form", "", "\x9F", {"--code-page=852"}, "", "\xC4\x8D", "\\u010d"},
      {"Latin-2 into the country's 852", "\x01" "CHRS: LATIN-2 2\r", "\xE8", {}, "42,852", "\xC4\x8D",
       "\\u010d"},
      {"Latin-2 where 437 lacks it", "\x01" "CHRS: LATIN-2 2\r", "\xE8", {}, "", "?", "\\u010d"},
      {"UTF-8", "\x01" "CHRS: UTF-8 4\r", "\xC4\x8D", {}, "42,852", "\xC4\x8D", "\\u010d"},
  };
  for (const auto& c : cases) {
    inst_.Write("p.pkt", PacketBuilder().Message("All", "Jan", c.subject, "AREA:X\r" + c.kludge + "Hi\r").End().bytes);
    // Takes the place of the harness's LANG=C, under which the bytes would come out unchanged; the
    // expected subjects are UTF-8.
    std::map<std::string, std::string> env = {{"LANG", "C.UTF-8"}};
    if (!c.country.empty()) env["DOS_COUNTRY"] = c.country;
    std::vector<std::string> args = c.options;
    args.push_back("p.pkt");
    RunResult text = Show(args, env);
    EXPECT_EQ(text.exitCode, 0) << c.what << text.errorOutput;
#ifndef _WIN32
    // On Windows redirected console output keeps the code page's bytes: the
    // JSON form below holds the characters there.
    EXPECT_NE(text.output.find("  Subject:      " + c.shown + "\n"), std::string::npos) << c.what << "\n" << text.output;
#endif
    // Goes in at the front so that an option and its value, such as "--code-page" and "437", stay
    // together and the file name stays last.
    args.insert(args.begin(), "--json");
    RunResult json = Show(args, env);
    EXPECT_NE(json.output.find("\"subject\":\"" + c.json + "\""), std::string::npos) << c.what << "\n" << json.output;
  }
}

// A damaged packet keeps its exit code and shows its faults in every mode;
// the message the toss will not file is not counted.
TEST_F(PktToolTest, DamagedPacketInEveryMode) {
  // Cut at 198 + 3 = 201 bytes, which leaves "Lin" of the second body.
  const std::string cut = TwoMessages().substr(0, kSecondBody + 3);  // the second body has no NUL
  inst_.Write("cut.pkt", cut);
  const std::string fault = "+++ Fault at byte " + std::to_string(kSecondBody) +
                            ": message body without its NUL at the end of the file\n";
  for (const char* mode : {"--headers", "--summary"}) {
    RunResult r = Show({mode, "cut.pkt"});
    EXPECT_EQ(r.exitCode, 1) << mode;
    EXPECT_NE(r.output.find(fault), std::string::npos) << mode << "\n" << r.output;
    EXPECT_EQ(LastLine(r.output), "Damaged packet: 1 fault, 1 message read") << mode;
    EXPECT_EQ(r.output.find("  |"), std::string::npos) << mode;
  }
  RunResult summary = Show({"--summary", "cut.pkt"});
  char row[64];
  // The widths 10 and 12 repeat the columns of the summary table. The size is 145 - 58 = 87 bytes:
  // the first message with its header, texts, body and NUL. The cast is needed because %d takes an
  // int and kSecond is a size_t.
  std::snprintf(row, sizeof row, "%10d%12d  TEST\n", 1, static_cast<int>(kSecond - 58));
  EXPECT_NE(summary.output.find(std::string("  Messages       Bytes  Area\n") + row), std::string::npos)
      << summary.output;
  // The second message has no AREA line, so it would appear as netmail if it were counted; being
  // incomplete, it must not have a row.
  EXPECT_EQ(summary.output.find("(netmail)"), std::string::npos) << summary.output;

  RunResult json = Show({"--json", "cut.pkt"});
  EXPECT_EQ(json.exitCode, 1);
  // The cut message is left out of messageCount, yet the output still carries an entry marked as
  // not complete.
  for (const std::string& part :
       {std::string("\"result\":\"damaged\""), std::string("\"messageCount\":1,"),
        "\"faults\":[{\"offset\":" + std::to_string(kSecondBody) +
            ",\"text\":\"message body without its NUL at the end of the file\"}]",
        std::string("\"complete\":false")}) {
    EXPECT_NE(json.output.find(part), std::string::npos) << part << "\nin\n" << json.output;
  }
}

TEST_F(PktToolTest, JsonEscapesEveryText) {
  inst_.Write("p.pkt", PacketBuilder()
                           .Message("A\"B\\C", "x\x7f", "\x1b[2J", "AREA:X\r\x01PID: e\rtab\there\rend\r")
                           .End()
                           .bytes);
  RunResult r = Show({"--json", "p.pkt"});
  EXPECT_EQ(r.exitCode, 0) << r.errorOutput;
  for (const char* part : {"\"to\":\"A\\\"B\\\\C\"", "\"from\":\"x\\u007f\"", "\"subject\":\"\\u001b[2J\"",
                           "\"body\":[\"AREA:X\",\"\\u0001PID: e\",\"tab\\there\",\"end\"]"}) {
    EXPECT_NE(r.output.find(part), std::string::npos) << part << "\nin\n" << r.output;
  }
  // A file that cannot be opened is still one object, for the script's loop.
  RunResult missing = Show({"--json", "missing.pkt"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.output, "{\"file\":\"missing.pkt\",\"result\":\"not read\",\"error\":\"cannot open (DOS error 2)\"}\n");
}

TEST_F(PktToolTest, ModeUsageErrors) {
  // The packet is sound and present, so code 2 can only come from the options and not from a
  // failed open, which gives the same code.
  inst_.Write("p.pkt", TwoMessages());
  // The cases are two modes at once, a code page that is not accepted, one that is not a number,
  // and an option whose value is missing at the end. The first entry spells out its type so that
  // the loop can deduce it for the rest. Each entry needs at least two arguments, because the
  // failure message prints args[1].
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headers", "--summary", "p.pkt"}, {"--code-page", "1250", "p.pkt"},
        {"--code-page=x", "p.pkt"}, {"p.pkt", "--code-page"}}) {
    RunResult r = Show(args);
    EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
    EXPECT_EQ(r.output, "") << args[0];
    EXPECT_NE(r.errorOutput.find("Usage: vorlix-pkt"), std::string::npos) << r.errorOutput;
  }
}

}  // namespace
