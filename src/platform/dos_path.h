// DOS path texts and search patterns as text, shared by every backend and
// the test double: drives, separators, case folding, wildcards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace vorlix::host {

// Reads one environment variable; false when it is not set.
using EnvLookup = std::function<bool(const std::string& name, std::string* value)>;

// Where the path mapping reads its settings from.
struct PathContext {
  EnvLookup env;
  std::string cwd;  // base of relative host paths; "" = the working directory
};

// The base directory of a DOS path (the host directory of its drive, "/",
// or context.cwd) and its components; 3 for an unknown drive or an empty
// path.
DosError SplitDosPath(const std::string& dosPath, const PathContext& context, std::string* base,
                      std::vector<std::string>* parts);
// base + "/" + name, with no doubled separator.
std::string Join(const std::string& base, const std::string& name);
// base joined with parts[0..n); "." when that is empty.
std::string JoinAll(const std::string& base, const std::vector<std::string>& parts, size_t n);
// The directory and the last component of a host path.
void SplitParent(const std::string& hostPath, std::string* dir, std::string* name);
// The host path of a DOS path text spelt exactly as given, without touching
// the disk; 3 for an unknown drive or an empty path.
DosError ExactHostPath(const std::string& dosPath, const PathContext& context, std::string* host);

// ASCII lower case of a name, for case-insensitive comparisons.
std::string FoldName(const std::string& name);
// Whole-name match of "*" and "?", ASCII case-insensitive; a pattern ending in
// ".*" also matches the name without an extension ("*.*" matches every name).
bool MatchPattern(const std::string& pattern, const std::string& name);
// "dir\names" as the directory and the name pattern; false when the name
// pattern is empty.
bool SplitSearchPattern(const std::string& pattern, std::string* dir, std::string* namePattern);

}  // namespace vorlix::host
