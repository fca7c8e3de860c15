// Sender and recipient header values against FidoNet names and addresses.
#pragma once

#include <string>

namespace vorlix {

std::string UserName2DlouheJmeno(const std::string& userName);
std::string PrevedAdresuFrom(const std::string& fromValue);
// Returns the name; *destination receives the address text ("" without "@").
std::string PrevedAdresuTo(const std::string& element, std::string* destination);

}  // namespace vorlix
