// The entry names of a directory, kept small: a board of many thousand
// message files costs a few bytes per file.
#include "platform/directory_names.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix::host {

namespace {

constexpr uint32_t kEmptySlot = 0;
constexpr uint32_t kRemovedSlot = 1;
constexpr uint32_t kFirstOffset = 2;  // slots hold offset + 2

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t FoldedHash(std::string_view name) {
  size_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(LowerByte(c))) * 1099511628211ull;
  return h;
}

// Appends without doubling the block: the names of all boards stay in memory.
void AppendName(std::vector<char>& bytes, std::string_view name) {
  const size_t needed = bytes.size() + name.size() + 1;
  if (needed > bytes.capacity()) bytes.reserve(needed + bytes.size() / 4 + 64);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back('\0');
}

bool SameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerByte(a[i]) != LowerByte(b[i])) return false;
  }
  return true;
}

}  // namespace

void SortInNameOrder(std::vector<FoundFile>* found) {
  std::sort(found->begin(), found->end(), [](const FoundFile& a, const FoundFile& b) {
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(LowerByte(a.name[i]));
      const auto y = static_cast<unsigned char>(LowerByte(b.name[i]));
      if (x != y) return x < y;
    }
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
}

constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;
constexpr size_t kFirstNumberSlots = 8;

size_t NumberSet::Home(uint32_t number) const {
  // Multiplied so that numbers a fixed step apart spread over the table.
  return static_cast<size_t>((uint64_t{number} * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

bool NumberSet::Holds(uint32_t number) const {
  if (number == kFreeSlot) return holdsFreeMark_;
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(number); slots_[i] != kFreeSlot; i = (i + 1) & mask) {
    if (slots_[i] == number) return true;
  }
  return false;
}

bool NumberSet::Add(uint32_t number) {
  if (number == kFreeSlot) {
    if (holdsFreeMark_) return false;
    holdsFreeMark_ = true;
    return true;
  }
  if (Holds(number)) return false;
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = Home(number);
  while (slots_[i] != kFreeSlot) i = (i + 1) & mask;
  slots_[i] = number;
  ++count_;
  return true;
}

bool NumberSet::Remove(uint32_t number) {
  if (number == kFreeSlot) {
    const bool held = holdsFreeMark_;
    holdsFreeMark_ = false;
    return held;
  }
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  size_t hole = Home(number);
  while (slots_[hole] != number) {
    if (slots_[hole] == kFreeSlot) return false;
    hole = (hole + 1) & mask;
  }
  if (--count_ == 0) {
    // Temporary names all go at the end of a packet: so does their table.
    std::vector<uint32_t>().swap(slots_);
    return true;
  }
  // A later number of the cluster moves into the hole unless its home lies
  // between the hole and where it is.
  for (size_t j = (hole + 1) & mask; slots_[j] != kFreeSlot; j = (j + 1) & mask) {
    if (((j - Home(slots_[j])) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = kFreeSlot;
  return true;
}

void NumberSet::ForEach(const std::function<void(uint32_t)>& visit) const {
  if (holdsFreeMark_) visit(kFreeSlot);
  for (uint32_t number : slots_) {
    if (number != kFreeSlot) visit(number);
  }
}

void NumberSet::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstNumberSlots : old.size() * 2, kFreeSlot);
  const size_t mask = slots_.size() - 1;
  for (uint32_t number : old) {
    if (number == kFreeSlot) continue;
    size_t i = Home(number);
    while (slots_[i] != kFreeSlot) i = (i + 1) & mask;
    slots_[i] = number;
  }
}

namespace {

constexpr size_t kNumberDigits = 8;
constexpr size_t kMostNumberedKinds = 4;  // prefixes and extensions per directory

// Splits `name` into prefix, eight hexadecimal digits and extension (from
// the last dot on, or nothing). `upperOnly`: digits a-f must be upper case.
bool SplitNumbered(std::string_view name, bool upperOnly, std::string_view* prefix, uint32_t* number,
                   std::string_view* suffix) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) dot = name.size();
  if (dot < kNumberDigits || dot - kNumberDigits > 0xFF) return false;
  const size_t at = dot - kNumberDigits;
  uint32_t value = 0;
  for (size_t i = at; i < dot; ++i) {
    const char c = name[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (!upperOnly && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  *prefix = name.substr(0, at);
  *number = value;
  *suffix = name.substr(dot);
  return true;
}

std::string NumberedName(std::string_view prefix, uint32_t number, std::string_view suffix) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(prefix.size() + kNumberDigits + suffix.size());
  name.append(prefix);
  for (int shift = 28; shift >= 0; shift -= 4) name += kDigits[(number >> shift) & 0xF];
  name.append(suffix);
  return name;
}

}  // namespace

DirectoryNames::Numbered* DirectoryNames::NumberedOf(std::string_view prefix, std::string_view suffix) {
  return const_cast<Numbered*>(std::as_const(*this).NumberedOf(prefix, suffix));
}

const DirectoryNames::Numbered* DirectoryNames::NumberedOf(std::string_view prefix, std::string_view suffix) const {
  for (const Numbered& kind : numbered_) {
    const std::string_view affixes = kind.affixes;
    if (kind.prefixSize == prefix.size() && affixes.substr(0, kind.prefixSize) == prefix &&
        affixes.substr(kind.prefixSize) == suffix) {
      return &kind;
    }
  }
  return nullptr;
}

bool DirectoryNames::AddNumbered(const std::string& name) {
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (!SplitNumbered(name, true, &prefix, &number, &suffix)) return false;
  Numbered* kind = NumberedOf(prefix, suffix);
  if (kind == nullptr) {
    if (numbered_.size() == kMostNumberedKinds) return false;
    Numbered added;
    added.affixes = std::string(prefix) + std::string(suffix);
    added.prefixSize = static_cast<uint8_t>(prefix.size());
    numbered_.push_back(std::move(added));
    kind = &numbered_.back();
  }
  // A second entry of one spelling goes with the other names.
  return kind->numbers.Add(number);
}

bool DirectoryNames::RemoveNumbered(const std::string& name) {
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (!SplitNumbered(name, true, &prefix, &number, &suffix)) return false;
  Numbered* kind = NumberedOf(prefix, suffix);
  if (kind == nullptr || !kind->numbers.Remove(number)) return false;
  if (kind->numbers.Empty()) numbered_.erase(numbered_.begin() + (kind - numbered_.data()));
  return true;
}

bool DirectoryNames::HoldsNumbered(const std::string& name) const {
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (numbered_.empty() || !SplitNumbered(name, true, &prefix, &number, &suffix)) return false;
  const Numbered* kind = NumberedOf(prefix, suffix);
  return kind != nullptr && kind->numbers.Holds(number);
}

void DirectoryNames::Add(const std::string& name) {
  if (!AddNumbered(name)) AddOther(name);
}

bool DirectoryNames::Remove(const std::string& name) { return RemoveOther(name) || RemoveNumbered(name); }

bool DirectoryNames::Holds(const std::string& name) const { return HoldsNumbered(name) || HoldsOther(name); }

bool DirectoryNames::Find(const std::string& name, std::string* actual) const {
  std::string best;
  bool found = false;
  std::string_view other;
  if (FindOther(name, &other)) {
    best = std::string(other);
    found = true;
  }
  std::string_view prefix, suffix;
  uint32_t number = 0;
  if (!numbered_.empty() && SplitNumbered(name, false, &prefix, &number, &suffix)) {
    for (const Numbered& kind : numbered_) {
      const std::string_view affixes = kind.affixes;
      if (!SameFold(affixes.substr(0, kind.prefixSize), prefix) || !SameFold(affixes.substr(kind.prefixSize), suffix) ||
          !kind.numbers.Holds(number)) {
        continue;
      }
      std::string spelling = NumberedName(affixes.substr(0, kind.prefixSize), number, affixes.substr(kind.prefixSize));
      if (!found || spelling < best) {
        best = std::move(spelling);
        found = true;
      }
    }
  }
  if (found) *actual = std::move(best);
  return found;
}

void DirectoryNames::ForEach(const std::function<void(std::string_view)>& visit) const {
  for (const Numbered& kind : numbered_) {
    const std::string_view affixes = kind.affixes;
    const std::string_view prefix = affixes.substr(0, kind.prefixSize);
    const std::string_view suffix = affixes.substr(kind.prefixSize);
    kind.numbers.ForEach([&](uint32_t number) { visit(NumberedName(prefix, number, suffix)); });
  }
  for (uint32_t slot : slots_) {
    if (slot != kEmptySlot && slot != kRemovedSlot) visit(NameAt(slot));
  }
}

std::string_view DirectoryNames::NameAt(uint32_t slot) const {
  return std::string_view(bytes_.data() + (slot - kFirstOffset));
}

void DirectoryNames::Clear() { *this = DirectoryNames{}; }

void DirectoryNames::AddOther(const std::string& name) {
  if ((used_ + 1) * 4 > slots_.size() * 3) Rebuild(live_ + 1);
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == kEmptySlot || slots_[i] == kRemovedSlot) {
      if (slots_[i] == kEmptySlot) ++used_;
      slots_[i] = static_cast<uint32_t>(bytes_.size() + kFirstOffset);
      AppendName(bytes_, name);
      ++live_;
      return;
    }
  }
}

bool DirectoryNames::RemoveOther(const std::string& name) {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] != kRemovedSlot && NameAt(slots_[i]) == name) {
      slots_[i] = kRemovedSlot;
      --live_;
      removedBytes_ += name.size() + 1;
      // Names that come and go by the thousand: their bytes are dropped
      // once they are a quarter of the block.
      if (removedBytes_ * 4 > bytes_.size()) Rebuild(live_);
      return true;
    }
  }
  return false;
}

bool DirectoryNames::HoldsOther(const std::string& name) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] != kRemovedSlot && NameAt(slots_[i]) == name) return true;
  }
  return false;
}

bool DirectoryNames::FindOther(const std::string& name, std::string_view* actual) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  bool found = false;
  std::string_view best;
  for (size_t i = FoldedHash(name) & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] == kRemovedSlot) continue;
    std::string_view entry = NameAt(slots_[i]);
    if (SameFold(entry, name) && (!found || entry < best)) {
      best = entry;
      found = true;
    }
  }
  if (found) *actual = best;
  return found;
}

void DirectoryNames::Rebuild(size_t entries) {
  size_t size = 16;
  while (size < entries * 2) size *= 2;  // at most half full afterwards
  std::vector<uint32_t> old;
  old.swap(slots_);
  std::vector<char> oldBytes;
  oldBytes.swap(bytes_);
  slots_.assign(size, kEmptySlot);
  bytes_.reserve(oldBytes.size() - removedBytes_);
  used_ = 0;
  live_ = 0;
  removedBytes_ = 0;
  const size_t mask = size - 1;
  for (uint32_t slot : old) {
    if (slot == kEmptySlot || slot == kRemovedSlot) continue;
    std::string_view name(oldBytes.data() + (slot - kFirstOffset));
    size_t i = FoldedHash(name) & mask;
    while (slots_[i] != kEmptySlot) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(bytes_.size() + kFirstOffset);
    AppendName(bytes_, name);
    ++used_;
    ++live_;
  }
}

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}
}  // namespace vorlix::host
