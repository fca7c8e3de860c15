// Staged files: a file is written under a temporary dot-name in its target
// directory (which no reader lists), synced, and only then given its name,
// never replacing a file that has it. A run that was killed leaves only
// temporary names behind, which the next run removes before it writes there.
// Used by the toss for message files and by the scan for packets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"

namespace vorlix {

// A directory text asked about: its canonical form, and whether it was
// cleared of leftovers (one look per message file, not two).
struct KnownDirectory {
  std::string key;
  bool cleaned = false;
};

struct DurableState {
  std::unordered_map<std::string, KnownDirectory> directoryKeys;  // by directory text
  std::unordered_set<std::string> cleaned;                        // canonical directories cleared of leftovers
  // Where the jobs keep their commit records (the program directory); empty:
  // none are kept and files are named at once (tests of one floor).
  std::string recordDirectory;
  // The start of the run left the leftovers of the echo areas' boards to the
  // scan, which lists them anyway (no toss in the run writes there first).
  bool scanRemovesBoardLeftovers = false;
};

// ASCII letters in upper case: names compare so on the host.
std::string FoldedName(const std::string& text);
// One directory however it is spelt: its canonical form, folded.
const std::string& DirectoryKey(DurableState& durable, const std::string& directory);

// directory + "\.vorlix-" + 8 hexadecimal digits + ".tmp".
std::string TemporaryFileName(const std::string& directory, uint32_t number);
// True for a name of the temporary pattern above (without directory).
bool IsTemporaryName(const std::string& name);
// A name of 8 hexadecimal digits and `extension` (either case): its number.
bool NumberOfName(const std::string& name, const std::string& extension, uint32_t* number);

// Gives the staged file `temporary` the first name that no file has yet of
// those that nameFor(0), nameFor(1), ... offer (false: no more names); a file
// that has a name is never replaced. Returns the DOS error of the last rename
// (kDosFileExists when every name offered was taken); *named is the name
// given, or the last one tried.
int NameStagedFile(const std::string& temporary, const std::function<bool(uint32_t attempt, std::string* name)>& nameFor,
                   std::string* named);

// The first time the run writes to `directory`: removes the temporary files
// that a killed run left there (only names of our own pattern).
void RemoveLeftoverFiles(DurableState& durable, const std::string& directory);
// The temporary files among `found`, a listing of `directory` (without its
// closing separator) that shows hidden files, are removed: a job that lists
// a directory anyway needs no listing of its own for them.
void RemoveListedLeftovers(const std::string& directory, const std::vector<FoundFile>& found);

}  // namespace vorlix
