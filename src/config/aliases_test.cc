#include "config/aliases.h"
#include "report/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_fixture.h"

namespace vorlix {
namespace {

class ReadAliasesTest : public ConfigFixture {
 protected:
  void Read(const std::string& text) {
    fake.WriteFile("alias.txt", text);
    config.aliasFile = fake.Path("alias.txt");
    aliases.clear();
    ReadAliases(nls, config, aliases);
  }

  // "full=user" per entry, joined by "|".
  std::string Entries() const {
    std::string out;
    for (const AliasEntry& a : aliases) out += (out.empty() ? "" : "|") + a.fullName + "=" + a.userName;
    return out;
  }
};

TEST_F(ReadAliasesTest, Lines) {
  static const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"  Jan Novak   =  jnovak ", "Jan Novak=JNOVAK"},
      {"; Jan Novak = JNOVAK", ""},
      {"# Jan Novak = JNOVAK", ""},
      {"* Jan Novak = JNOVAK", ""},
      {"   ;indented comment = X", ""},
      {"Jan * Novak = X", "Jan * Novak=X"},
      {"Jan Novak = J NOVAK", "Jan Novak=JNOVAK"},
      {"Jan Novak =", "Jan Novak="},
      {"= JNOVAK", "=JNOVAK"},
      {"Jan = a = b", "Jan=A=B"},
      {"no equals sign", ""},
      {"     ", ""},
      {std::string(40, 'n') + "=u", std::string(36, 'n') + "=U"},
      {"Jan=" + std::string(20, 'u'), "Jan=" + std::string(15, 'U')},
  };
  for (const auto& c : cases) {
    Read(c.line + "\r\n");
    EXPECT_EQ(Entries(), c.expected) << c.line;
  }
  EXPECT_EQ(fake.console, "");
}

TEST_F(ReadAliasesTest, FileOrderAndDuplicatesKept) {
  Read("John Smith = jsmith\nJan Novak = jnovak\nJohn Smith = other\n");
  EXPECT_EQ(Entries(), "John Smith=JSMITH|Jan Novak=JNOVAK|John Smith=OTHER");
}

TEST_F(ReadAliasesTest, NoAliasFileNoList) {
  config.aliasFile = "";
  ReadAliases(nls, config, aliases);
  EXPECT_TRUE(aliases.empty());
  EXPECT_EQ(fake.console, "");
}

TEST_F(ReadAliasesTest, NamedFileMissingStopsTheRun) {
  config.aliasFile = fake.Path("missing.txt");
  EXPECT_EQ(ExitCodeOf([&] { ReadAliases(nls, config, aliases); }), kExitRunErrors);
  EXPECT_EQ(fake.console, "+++ Open error 2, file=" + fake.Path("missing.txt") + "\n");
}

TEST_F(ReadAliasesTest, Diagnostics) {
  Diagnostics();
  Read("; list\nJan Novak = jnovak\nJohn Smith=JSMITH\n");
  EXPECT_EQ(fake.console, "# Alias:\n#    Jan Novak=JNOVAK\n#    John Smith=JSMITH\n");
}

using ReadAliasesFailTest = BasicConfigFixture<ReadFailFake>;

TEST_F(ReadAliasesFailTest, ReadErrorStopsTheRunWithItsCode) {
  fake.failingName = "alias.txt";
  fake.firstBytes = "Jan Novak = jnovak\r\n";
  config.aliasFile = fake.Path("alias.txt");
  EXPECT_EQ(ExitCodeOf([&] { ReadAliases(nls, config, aliases); }), kDosReadFault);
}

}  // namespace
}  // namespace vorlix
