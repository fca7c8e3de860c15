#include "scan/encoded_words.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/scan_fixture.h"

namespace vorlix {
namespace {

class EncodedWordsTest : public ScanFixture {};

TEST_F(EncodedWordsTest, WordsDecodedIntoTheLoadedCodePage) {
  NactiSNMPtable(translation, 852);
  static const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"plain text", "plain text"},
      {"=?ISO-8859-2?Q?Nov=E1k?=", "Nov\xA0k"},
      {"=?iso-8859-2?q?Nov=e1k?=", "Nov\xA0k"},          // names and escapes in either case
      {"=?ISO-8859-2?B?Tm927Ws=?=", "Nov\xA1k"},          // base64 of "Nov\xEDk"
      {"=?ISO-8859-2*cs?Q?Nov=E1k?=", "Nov\xA0k"},        // a language after the charset
      {"=?ISO-8859-2?Q?a_b?= =?ISO-8859-2?Q?c?=", "a bc"},  // the space between two words goes
      {"x =?ISO-8859-2?Q?a?= y", "x a y"},                // the spaces around one word stay
      {"=?US-ASCII?Q?caf=E9?=", "caf?"},                  // an 8-bit byte US-ASCII cannot have
      {"=?UTF-8?Q?P=C5=99=C3=ADli=C5=A1?=", "P\xFD\xA1li\xE7"},  // UTF-8: each letter its byte
      {"=?utf-8?B?xb1sdcWlb3XEjWvDvQ==?=", "\xA6lu\x9Cou\x9Fk\xEC"},
      {"=?UTF-8?Q?Zkou=C5?= =?UTF-8?Q?=A1ka?=", "Zkou\xE7ka"},  // a letter parted between two words
      {"=?UTF-8?Q?=C5=A1?= =?ISO-8859-2?Q?=B9?=", "\xE7\xE7"},
      {"=?UTF-8?Q?=E2=82=AC_=E2=80=9Eq=E2=80=9C?=", "EUR \"q\""},  // lacking in 852: stand-ins
      {"=?UTF-8?Q?a=FFb=C5?=", "a?b?"},                   // bad sequences
      {"=?UTF-8?Q?tab=09?=", "tab "},
      {"=?X-UNKNOWN?B?6Q==?=", "?"},
      {"=?ISO-8859-2?Q?tab=09and=00nul?=", "tab andnul"},
      // Not encoded words: left as they are.
      {"=?ISO-8859-2?X?abc?=", "=?ISO-8859-2?X?abc?="},
      {"=?ISO-8859-2?Q?no end", "=?ISO-8859-2?Q?no end"},
      {"=?ISO-8859-2?Q?a b?=", "=?ISO-8859-2?Q?a b?="},
      {"=??Q?a?=", "=??Q?a?="},
      {"1+1=?", "1+1=?"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEncodedWords(translation, c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace vorlix
