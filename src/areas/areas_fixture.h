// Shared fixture of the area tests: a fake installation with a noticeboard
// root NB, the records this subsystem touches built fresh, and the tree that
// most tests walk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/areas.h"
#include "base/run_state.h"
#include "config/config.h"
#include "nls/nls.h"
#include "platform/platform_fake.h"
#include "report/output.h"

namespace vorlix {

template <typename Fake>
class BasicAreasFixture : public ::testing::Test {
 protected:
  NlsState nls;
  void SetUp() override {
    ResetOutput();
    SetConsoleForm(ConsoleFormOf(nls));
    run.programDirectory = fake.root();
    run.noticeboardRoot = fake.Path("NB");
    run.noticeboardsMissing = false;  // as when the echo path is configured
    GatewayConfig& c = config;
    c.echoPath = "FIDO";
    c.defaultCodePage = 852;
    c.useMime = true;
    c.mailExchangeAddress = "2:480/1";
  }
  void TearDown() override { SetConsoleForm(nullptr); }

  void Diagnostics() { SetDiagnostics(true); }

  // A board directory under NB with an nb.id holding `nbId`.
  void Board(const std::string& relative, const std::string& nbId) {
    fake.WriteFile("NB/" + relative + "/nb.id", nbId);
  }

  // Root NB, FIDO, FIDO\CZPROG (CZ^PROG), FIDO\R50 (LONGNAME only),
  // FIDO\R50\SYSOP (Sys Op), LOCAL with a board below it, JUNK without nb.id
  // but with a board below it, and a hidden board under FIDO.
  void EdgeTree() {
    Board("", "LONGNAME: All boards\r\nSHORTNAME: NB\r\n");
    Board("FIDO", "SHORTNAME: FIDO\r\n");
    Board("FIDO/CZPROG", "SHORTNAME: CZ^PROG\r\nLONGNAME: Czech programmers\r\n");
    Board("FIDO/R50", "LONGNAME: Region 50 only\r\n");
    Board("FIDO/R50/SYSOP", "SHORTNAME: Sys Op\r\n");
    Board("FIDO/.hidden", "SHORTNAME: HIDDEN\r\n");
    Board("LOCAL", "SHORTNAME: LOCAL\r\n");
    Board("LOCAL/FIDO", "SHORTNAME: FIDO\r\n");
    fake.MakeDir("NB/JUNK");
    Board("JUNK/FIDO", "SHORTNAME: FIDO\r\n");
  }

  // The DOS path text the walk gives a board directory ("" is the root).
  std::string Dir(const std::string& dosRelative) const {
    return fake.Path("NB") + (dosRelative.empty() ? "" : "\\" + dosRelative);
  }

  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const auto& e : areas.list) tags.push_back(e->tag);
    return tags;
  }

  // The entry with that tag (the last one); fails the test when there is none.
  const AreaEntry& Entry(const std::string& tag) const {
    const AreaEntry* found = nullptr;
    for (const auto& e : areas.list) {
      if (e->tag == tag) found = e.get();
    }
    if (found == nullptr) {
      ADD_FAILURE() << "no entry " << tag;
      static const AreaEntry none;
      return none;
    }
    return *found;
  }

  std::vector<std::string> ConsoleLines() const { return fake.ConsoleLines(); }

  Fake fake;
  RunState run;
  GatewayConfig config;
  AreaTable areas;
  AreaContext context{run, config, areas, nls};
};

using AreasFixture = BasicAreasFixture<testing::FakePlatform>;

}  // namespace vorlix
