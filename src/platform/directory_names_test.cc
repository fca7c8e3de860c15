// The names of a directory kept compactly, against plain lists.
#include "platform/directory_names.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix {
namespace {

std::string UpperName(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Name `index` of a test; `cases` picks other spellings of it.
std::string OtherName(uint32_t index, uint32_t cases) {
  std::string name = ".vorlix-" + std::to_string(index) + ".tmp";
  if (cases & 1) name[1] = 'V';
  if (cases & 2) name.back() = 'P';
  return name;
}

// Numbered names of six prefixes (more than are kept as numbers), numbers
// with letters and at the top of the range.
std::string NumberedTestName(uint32_t index, uint32_t cases) {
  static const char* const kPrefixes[] = {"", ".vorlix-", "a", "b", "c", "d"};
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  const uint32_t number = index % 3 == 0 ? 0xFFFFFFFFu - index / 3 % 3 : 0x3000ABC0u + index * 0x10u;
  std::string name = kPrefixes[index % 6];
  if (cases & 4) name = UpperName(name);
  for (int shift = 28; shift >= 0; shift -= 4) name += ((cases & 2) ? kLower : kUpper)[(number >> shift) & 0xF];
  name += (cases & 1) ? ".CNB" : ".cnb";
  return name;
}

// Sorting in place gives the order of the folded copies: case ignored, then
// the spelling; a prefix first; bytes above 127 after every ASCII letter.
TEST(DirectoryNames, SortInPlaceKeepsTheFoldedOrder) {
  const std::vector<std::string> names = {"b.CNB", "B.cnb", "a", "A", "ab", "Ab", "aB", "_x", "[x", "Zz",
                                          "\xE9t\xE9", "\xC9T", "e", "E.", "0001611B.cnb", "0001611b.CNB",
                                          "0001611B", "~", ""};
  std::vector<FoundFile> folded;
  std::vector<FoundFile> inPlace;
  for (const std::string& name : names) {
    FoundFile f;
    f.name = name;
    folded.push_back(f);
    inPlace.push_back(f);
  }
  // The order of folded copies, as the names were sorted before.
  std::sort(folded.begin(), folded.end(), [](const FoundFile& a, const FoundFile& b) {
    const std::string x = host::FoldName(a.name), y = host::FoldName(b.name);
    return x != y ? x < y : a.name < b.name;
  });
  host::SortInNameOrder(&inPlace);
  ASSERT_EQ(inPlace.size(), folded.size());
  for (size_t i = 0; i < folded.size(); ++i) EXPECT_EQ(inPlace[i].name, folded[i].name) << i;
}

// The compact table of names against a plain list, through many additions
// and removals (rebuilds, removed slots, two spellings of one name, a name
// entered twice).
TEST(DirectoryNames, AgreesWithAListOfNames) {
  static const struct {
    const char* what;
    std::string (*spelling)(uint32_t index, uint32_t cases);
  } kinds[] = {{"other names", OtherName}, {"numbered names", NumberedTestName}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    host::DirectoryNames names;
    std::vector<std::string> model;
    uint32_t x = 7;
    for (int i = 0; i < 6000; ++i) {
      x = x * 1103515245u + 12345u;
      const std::string name = kind.spelling((x >> 4) % 700, (x >> 20) & 7);
      if ((x >> 28) < 9) {
        names.Add(name);
        model.push_back(name);
      } else {
        auto it = std::find(model.begin(), model.end(), name);
        ASSERT_EQ(names.Remove(name), it != model.end()) << name;
        if (it != model.end()) model.erase(it);
      }
      if (i % 500 != 0) continue;
      // Every entry once, as often as it was added.
      std::vector<std::string> visited;
      names.ForEach([&visited](std::string_view name) { visited.emplace_back(name); });
      std::vector<std::string> sorted = model;
      std::sort(sorted.begin(), sorted.end());
      std::sort(visited.begin(), visited.end());
      ASSERT_EQ(visited, sorted);
      for (uint32_t n = 0; n < 700; n += 7) {
        const std::string probe = UpperName(kind.spelling(n, 0));
        const std::string folded = host::FoldName(probe);
        std::string best;
        for (const std::string& m : model) {
          if ((best.empty() || m < best) && host::FoldName(m) == folded) best = m;
        }
        std::string actual;
        ASSERT_EQ(names.Find(probe, &actual), !best.empty()) << probe;
        if (!best.empty()) {
          EXPECT_EQ(actual, best) << probe;
        }
        const std::string exact = kind.spelling(n, 0);
        EXPECT_EQ(names.Holds(exact), std::find(model.begin(), model.end(), exact) != model.end()) << exact;
      }
    }
    names.Clear();
    std::string actual;
    EXPECT_FALSE(names.Find(kind.spelling(0, 0), &actual));
  }
}

// The numbers of names against a plain set: numbers a fixed step apart (long
// clusters), the number that marks a free slot, removals in every order and
// down to nothing.
TEST(NumberSet, AgreesWithASetOfNumbers) {
  host::NumberSet numbers;
  std::set<uint32_t> model;
  uint32_t x = 99;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      x = x * 1103515245u + 12345u;
      const uint32_t v = (x >> 8) % 900;
      const uint32_t number = v == 0 ? 0xFFFFFFFFu : v * 0x7D0u;
      const bool held = model.count(number) == 1;
      if ((x >> 29) < 5) {
        ASSERT_EQ(numbers.Add(number), !held) << number;
        model.insert(number);
      } else {
        ASSERT_EQ(numbers.Remove(number), held) << number;
        model.erase(number);
      }
    }
    for (uint32_t v = 0; v < 900; ++v) {
      const uint32_t number = v == 0 ? 0xFFFFFFFFu : v * 0x7D0u;
      ASSERT_EQ(numbers.Holds(number), model.count(number) == 1) << number;
      ASSERT_FALSE(numbers.Holds(number + 1)) << number + 1;
    }
    std::set<uint32_t> visited;
    numbers.ForEach([&visited](uint32_t number) { EXPECT_TRUE(visited.insert(number).second) << number; });
    EXPECT_EQ(visited, model);
    for (uint32_t number : std::vector<uint32_t>(model.begin(), model.end())) {
      if (round == 1 || number % 3 == 0) {
        ASSERT_TRUE(numbers.Remove(number)) << number;
        model.erase(number);
      }
    }
  }
  EXPECT_TRUE(numbers.Empty());
}

}  // namespace
}  // namespace vorlix
