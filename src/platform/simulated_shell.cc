// The shell calls of every backend: the canonical path through the file
// system, the NetWare calls through the simulated file server.
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/host_tables.h"
#include "platform/netware_shell.h"

namespace vorlix::host {

namespace {

constexpr uint8_t kCanonicalPathFunction = 0x60;

}  // namespace

SimulatedShell::SimulatedShell(FileSystem* files) : files_(files) {}

SimulatedShell::~SimulatedShell() = default;

void SimulatedShell::Attach(std::unique_ptr<NetWareShell> server) { server_ = std::move(server); }

uint8_t SimulatedShell::Call(uint8_t function, const ShellRequest& request, ShellReply& reply) {
  if (function == kCanonicalPathFunction) return CanonicalShellCall(*files_, request, reply);
  if (attachOnFirstCall) {
    auto attach = std::move(attachOnFirstCall);
    attachOnFirstCall = nullptr;
    attach(*this);
  }
  if (server_ != nullptr) server_->files = files_;
  return NetWareShellCall(server_.get(), function, request.data(), reply.data());
}

uint8_t CanonicalShellCall(FileSystem& files, const ShellRequest& request, ShellReply& reply) {
  size_t n = 0;
  while (n < request.size() && request[n] != 0) ++n;
  const std::string path(reinterpret_cast<const char*>(request.data()), n);
  const std::string form = files.CanonicalPath(path);
  if (form.empty()) {
    reply[0] = 0;
    return static_cast<uint8_t>(int{kDosPathNotFound});
  }
  const size_t length = form.size() < reply.size() - 1 ? form.size() : reply.size() - 1;
  std::memcpy(reply.data(), form.data(), length);
  reply[length] = 0;
  return 0;
}

}  // namespace vorlix::host
