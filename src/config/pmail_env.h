// What the gateway takes from Pegasus Mail's own files.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "nls/nls.h"
#include "platform/platform.h"

namespace vorlix {

// Pegasus Mail's right margin when pmdflts.ini does not give one.
inline constexpr uint8_t kPmDefaultRightMargin = 78;

struct PmEnvironment {
  std::string staticNewMailPath;    // kStaticNewMailPathMax
  std::string newMailQueryProgram;  // kQueryProgramMax
  uint8_t defaultRightMargin = kPmDefaultRightMargin;  // pmdflts.ini; the default of "Default right margin"
};
struct GatewayConfig;

// Pegasus Mail's files are read from the program directory.
void ReadPmSystem(const NlsState& nls, const RunState& run, PmEnvironment& env);
// The right margin of pmdflts.ini, also kept in env.
uint8_t ReadPmDefaults(const NlsState& nls, const RunState& run, PmEnvironment& env);
// The number of the gateway block in pmgate.sys named as the configuration's
// gateway; 0 for none.
uint16_t FindGateway(const RunState& run, const GatewayConfig& config);
// Expands a new-mail directory template for the user that the recipient
// resolution has just resolved (ResolvedUser as userName, UserId).
std::string ExpandNewMailPath(const NlsState& nls, const RunState& run, const std::string& templateText,
                              const std::string& userName, uint32_t userId);
void ZjistiNbServer(const RunState& run);
// offset < 0: the current position.
std::string ReadZeroText(ByteFile& file, long long offset);

}  // namespace vorlix
