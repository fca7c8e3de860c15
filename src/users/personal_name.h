// The capitalisation of personal names, in the national case tables.
#pragma once

#include <string>
#include <string_view>

namespace vorlix {

std::string CapitalizeName(std::string_view name);
void FixTitle(std::string_view title, std::string& text);

}  // namespace vorlix
