// Sender and recipient header values against FidoNet names and addresses.
#pragma once

#include <string>

#include "config/config.h"
#include "nls/nls.h"
#include "users/user_directory.h"

namespace vorlix {

std::string UserName2DlouheJmeno(const UserDirectory& users, const std::string& userName);
std::string PrevedAdresuFrom(const UserDirectory& users, const std::string& fromValue);
// Returns the name; *destination receives the address text ("" without "@").
std::string PrevedAdresuTo(const NlsState& nls, const GatewayConfig& config, const std::string& element,
                           std::string* destination);

}  // namespace vorlix
