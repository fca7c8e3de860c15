// The alias reader on an arbitrary alias file, then a lookup of names from the
// same bytes through the recipient resolution of a stand-alone machine.
#include <string>

#include "base/limits.h"
#include "config/aliases.h"
#include "config/config.h"
#include "config/pmail_env.h"
#include "fuzz_support.h"
#include "users/recipient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorlix::Gateway g;
  vorlix::fuzz::ResetAll(g);
  vorlix::testing::FakePlatform& fake = vorlix::fuzz::Scratch();
  g.config.aliasFile = fake.Path("alias.txt");
  g.pmEnv.staticNewMailPath = fake.Path("mail");
  std::string text = vorlix::fuzz::Text(data, size);
  fake.WriteFile("alias.txt", text);
  vorlix::fuzz::Guarded([&] { vorlix::ReadAliases(g.nls, g.config, g.aliases); });
  for (const vorlix::AliasEntry& a : g.aliases) {
    if (a.fullName.size() > vorlix::kAliasFullNameMax || a.userName.size() > vorlix::kAliasUserNameMax) {
      vorlix::fuzz::Broken("an alias longer than its field");
    }
  }
  std::string name = text.substr(0, std::min<size_t>(text.find('\n'), vorlix::kToNameMax));
  vorlix::fuzz::Guarded([&] {
    std::string dir = vorlix::DlouheJmeno2NewMailDir(vorlix::UsersOf(g), g.recipient, name);
    if (dir.size() > vorlix::kNewMailDirectoryMax) vorlix::fuzz::Broken("a new-mail directory too long");
  });
  return 0;
}
