// The resource file loader on damaged pm-char and pm-lmtt files. Byte 0
// chooses which file gets the input (the other one is the built file), the
// rest is that file.
#include <string>

#include "base/limits.h"
#include "fuzz_support.h"
#include "nls/translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vorlix::fuzz::ResetAll();
  vorlix::TranslationState translation;
  translation.resourceDirectory = vorlix::fuzz::Scratch().root();
  vorlix::testing::FakePlatform& fake = vorlix::fuzz::Scratch();
  vorlix::fuzz::EmptyScratch();
  std::string file = vorlix::fuzz::Text(data + 1, size - 1);
  vorlix::fuzz::InstallResource("pm-char.852");
  vorlix::fuzz::InstallResource("pm-lmtt.852");
  fake.WriteFile((data[0] & 1) ? "pm-char.852" : "pm-lmtt.852", file);
  if (data[0] & 2) fake.WriteFile("pm-lmtt.852", file);
  vorlix::fuzz::Guarded([&] {
    vorlix::NactiSNMPtable(translation, 852);
    vorlix::NactiMIMEtable(translation, " ");
    vorlix::NactiMIMEtable(translation, "ISO-8859-1");
    vorlix::NactiMIMEtable(translation, std::string(file.substr(0, std::min<size_t>(file.size(), 30))));
  });
  for (int c = 128; c < 256; ++c) {
    if (vorlix::CharReplacement(translation, static_cast<uint8_t>(c)).size() > vorlix::kReplacementMax) {
      vorlix::fuzz::Broken("a replacement text longer than 10 bytes");
    }
  }
  if (vorlix::CurrentCharset(translation).size() > vorlix::kCharsetNameMax) vorlix::fuzz::Broken("a charset name too long");
  return 0;
}
