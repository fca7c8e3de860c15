// The exit code a script sees, and the reason on the console and in the log,
// for each way a run can fail to do its work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "packet/packet_test_builder.h"
#include "report/output.h"

namespace {

using vorlix::e2e::Installation;
using vorlix::e2e::RunResult;
using vorlix::testing::PacketBuilder;
using vorlix::testing::SamplePacketHeader;

const char kIni[] =
    "Address = 2:5020/99\r\n"
    "Mail exchange address = 2:5020/1\r\n"
    "NoticeBoards path for echos = FIDO\r\n"
    "Board for bad messages = BAD\r\n"
    "Inbound Directory = in\r\n"
    "Outbound Directory = out\r\n"
    "Keep processed packets = No\r\n"
    "Log file = gate.log\r\n";

struct Case {
  const char* name;
  std::string ini;                // added to kIni
  std::vector<std::string> args;  // the command line
  void (*setUp)(const Installation&);
  int exitCode;
  std::string line;  // the reason, on the console and in the log ("" for none)
};

void Boards(const Installation& inst) {
  inst.Write("pmsystem.ini", "Static new mail directory path = " + inst.dir() + "mail\r\n");
  inst.Write("NB/nb.id", "SHORTNAME: NB\r\n");
  inst.Write("NB/FIDO/nb.id", "SHORTNAME: FIDO\r\n");
  inst.Write("NB/FIDO/TEST/nb.id", "SHORTNAME: TEST\r\n");
  inst.Write("NB/FIDO/BAD/nb.id", "SHORTNAME: BAD\r\n");
  for (const char* dir : {"in", "out", "mail"}) inst.Mkdir(dir);
}

std::string Echo(const std::string& password = "") {
  return PacketBuilder(SamplePacketHeader(password)).Message("All", "Eva", "Hi", "AREA:TEST\rHello\r").End().bytes;
}

void Waiting(const Installation& inst) {
  inst.Write("NB/FIDO/TEST/00000001.cnb", "From: jnovak\r\nTo: All\r\nSubject: s\r\n\r\nbody\r\n");
  std::filesystem::permissions(inst.Path("NB/FIDO/TEST/00000001.cnb"), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

TEST(ExitCodesE2eTest, EachFailureHasItsCodeAndItsReason) {
  const Case cases[] = {
      {"clean toss", "", {"TOSS"}, [](const Installation& i) { i.Write("in/a.pkt", Echo()); }, vorlix::kExitDone, ""},
      {"no job", "", {}, nullptr, vorlix::kExitDone, ""},
      {"inbound directory missing",
       "",
       {"TOSS"},
       [](const Installation& i) { std::filesystem::remove(i.Path("in")); },
       vorlix::kExitRunErrors,
       "+++ Inbound directory in missing: nothing tossed"},
      {"outbound directory missing",
       "",
       {"SCAN"},
       [](const Installation& i) {
         Waiting(i);
         std::filesystem::remove(i.Path("out"));
       },
       vorlix::kExitRunErrors,
       "+++ Outbound directory out missing: no packet written"},
      {"wrong password",
       "Mail packet password = SECRET\r\n",
       {"TOSS"},
       [](const Installation& i) { i.Write("in/a.pkt", Echo("OTHER")); },
       vorlix::kExitRunErrors,
       "+++ Packet a.pkt refused: wrong password, kept"},
      {"netmail file missing",
       "",
       {"NETMAIL", "gone.msg"},
       nullptr,
       vorlix::kExitRunErrors,
       "+++ Netmail file gone.msg cannot be read (error 2): no packet written"},
      {"packet too damaged to read",
       "",
       {"TOSS"},
       [](const Installation& i) { i.Write("in/a.pkt", Echo().substr(0, 30)); },
       vorlix::kExitRunErrors,
       "+++ Packet a.pkt ends early at byte 30, renamed to a.bad"},
      {"illegal option", "", {"/Q"}, nullptr, vorlix::kExitRunErrors, ""},
      {"help", "", {"?"}, nullptr, vorlix::kExitHelp, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    Boards(inst);
    inst.Write("vorlix.ini", kIni + c.ini);
    if (c.setUp != nullptr) c.setUp(inst);
    RunResult r = inst.Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errorOutput;
    if (c.exitCode == vorlix::kExitDone) {
      EXPECT_EQ(r.output.find("+++"), std::string::npos) << r.output;
    }
    if (c.line.empty()) continue;
    EXPECT_NE(r.output.find(c.line + "\n"), std::string::npos) << r.output;
    EXPECT_NE(inst.Read("GATE.LOG").find(c.line + "\r\n"), std::string::npos) << inst.Read("GATE.LOG");
    EXPECT_TRUE(inst.List("out").empty()) << "no packet";
  }
}

}  // namespace
