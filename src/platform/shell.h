// The NetWare shell and DOS function 60h: interrupt 21h with AH = function
// (E3h, E1h, DCh, 60h), DS:SI = the request, ES:DI = the reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlix {

inline constexpr size_t kShellRequestSize = 301;
inline constexpr size_t kShellReplySize = 1000;
using ShellRequest = std::array<uint8_t, kShellRequestSize>;
using ShellReply = std::array<uint8_t, kShellReplySize>;

class Shell {
 public:
  virtual ~Shell() = default;
  // AL of the call.
  virtual uint8_t Call(uint8_t function, const ShellRequest& request, ShellReply& reply) = 0;
};

}  // namespace vorlix
