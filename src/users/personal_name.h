// The capitalisation of personal names, in the national case tables.
#pragma once

#include <string>
#include <string_view>

#include "nls/nls.h"

namespace vorlix {

std::string CapitalizeName(const NlsState& nls, std::string_view name);
void FixTitle(const NlsState& nls, std::string_view title, std::string& text);

}  // namespace vorlix
