// Space removal and the capitalisation of personal names. "Space" is byte 32 alone.
#pragma once

#include <string>
#include <string_view>

namespace vorlix {

std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::string RemoveSpaces(std::string_view s);
std::string CapitalizeName(std::string_view name);
void FixTitle(std::string_view title, std::string& text);

}  // namespace vorlix
