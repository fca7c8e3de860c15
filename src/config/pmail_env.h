// What the gateway takes from Pegasus Mail's own files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vorlix {

// Pegasus Mail's right margin when pmdflts.ini does not give one.
inline constexpr uint8_t kPmDefaultRightMargin = 78;

struct PmEnvironment {
  std::string staticNewMailPath;    // kStaticNewMailPathMax
  std::string newMailQueryProgram;  // kQueryProgramMax
  uint8_t defaultRightMargin = kPmDefaultRightMargin;  // pmdflts.ini; the default of "Default right margin"
};
PmEnvironment& PmEnv();
void ResetPmEnv();

void ReadPmSystem();
uint8_t ReadPmDefaults();
uint16_t FindGateway();
// Expands a new-mail directory template for the user that the recipient
// resolution has just resolved (ResolvedUser as userName, UserId).
std::string ExpandNewMailPath(const std::string& templateText, const std::string& userName, uint32_t userId);
void ZjistiNbServer();
// offset < 0: the current position.
std::string ReadZeroText(ByteFile& file, long long offset);

}  // namespace vorlix
