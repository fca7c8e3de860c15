// The entry names of one directory, for finding a name whatever its case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace vorlix::host {

// Sorts a listing in the order FileSystem::Find gives it: by the folded name,
// then by the name as the host spells it. Each name is folded as it is
// compared: a listing of thousands of entries holds no folded copy of each.
void SortInNameOrder(std::vector<FoundFile>* found);

// A set of 32-bit numbers: open addressing with linear probing, where a
// removal moves the rest of its cluster back instead of leaving a mark.
class NumberSet {
 public:
  bool Holds(uint32_t number) const;
  // False when it was there already.
  bool Add(uint32_t number);
  bool Remove(uint32_t number);
  bool Empty() const { return count_ == 0 && !holdsFreeMark_; }
  // Each number once, in no particular order.
  void ForEach(const std::function<void(uint32_t)>& visit) const;

 private:
  size_t Home(uint32_t number) const;
  void Grow();
  std::vector<uint32_t> slots_;  // kFreeSlot where free
  size_t count_ = 0;             // numbers in slots_
  bool holdsFreeMark_ = false;   // the number that marks a free slot is in the set
};

// Message files are named by eight upper-case hexadecimal digits (after a
// prefix, before the extension): those names are kept as numbers, one set per
// prefix and extension, so that a board of many thousand files costs a few
// bytes per file. Other names go in an open addressing table over one block
// of name bytes.
class DirectoryNames {
 public:
  // Another entry; two spellings of one name are two entries.
  void Add(const std::string& name);
  // Removes the entry spelt exactly `name`; false when there is none.
  bool Remove(const std::string& name);
  // Whether an entry is spelt exactly `name`.
  bool Holds(const std::string& name) const;
  // The smallest spelling (in byte order) that folds as `name` does; false
  // when there is none.
  bool Find(const std::string& name, std::string* actual) const;
  // Each entry once, spelt as added, in no particular order.
  void ForEach(const std::function<void(std::string_view)>& visit) const;
  void Clear();

 private:
  // The names of one prefix and extension, spelt exactly.
  struct Numbered {
    std::string affixes;  // prefix and extension
    uint8_t prefixSize = 0;
    NumberSet numbers;
  };
  Numbered* NumberedOf(std::string_view prefix, std::string_view suffix);
  const Numbered* NumberedOf(std::string_view prefix, std::string_view suffix) const;
  bool AddNumbered(const std::string& name);
  bool RemoveNumbered(const std::string& name);
  bool HoldsNumbered(const std::string& name) const;
  void AddOther(const std::string& name);
  bool RemoveOther(const std::string& name);
  bool HoldsOther(const std::string& name) const;
  bool FindOther(const std::string& name, std::string_view* actual) const;
  std::string_view NameAt(uint32_t slot) const;
  void Rebuild(size_t entries);
  std::vector<Numbered> numbered_;
  std::vector<char> bytes_;       // the other names, each ended by a NUL
  std::vector<uint32_t> slots_;   // 0 empty, 1 removed, else offset + 2 in bytes_ (below 4 GB)
  size_t used_ = 0;               // slots not empty
  size_t live_ = 0;               // entries
  size_t removedBytes_ = 0;       // bytes of removed names, dropped at the next rebuild
};

}  // namespace vorlix::host
