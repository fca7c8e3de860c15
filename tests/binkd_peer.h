// binkd (Debian's mailer, run as a black box) for the end-to-end tests: a
// configuration generated in the installation, a server on a port of
// 127.0.0.1 chosen free at run time, polls that end when the queue is
// empty. Every process is bounded in time and stopped by the harness.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "e2e.h"
#include "peers.h"

namespace vorlix::e2e {

// A TCP port of 127.0.0.1 that nothing listens on now; 0 when none is had.
inline uint16_t FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

inline bool Accepts(uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// One binkd system in <installation>/<name>/: its configuration, log and,
// unless given, its inbound and outbound there too.
class Binkd {
 public:
  static constexpr const char* kProgram = "/usr/sbin/binkd";
  static constexpr int kStartSeconds = 10;
  static constexpr int kStopSeconds = 5;

  struct Link {
    std::string address;   // "2:480/1@fidonet"
    std::string host;      // "127.0.0.1:port"; "-" for a node that only calls us
    std::string password;
  };

  Binkd(const Installation& inst, std::string name) : inst_(inst), name_(std::move(name)), dir_(inst.Path(name_ + "/")) {}
  ~Binkd() { Stop(); }
  Binkd(const Binkd&) = delete;
  Binkd& operator=(const Binkd&) = delete;

  std::string missing() const { return PeerMissing(kProgram, "binkd"); }
  std::string config() const { return dir_ + "binkd.conf"; }
  std::string Log() const { return inst_.Read(name_ + "/binkd.log"); }

  // `outbound` and `inbound` are host directories (the zone's outbound of
  // zone 2); port 0: no server; `extra`: more lines (exec).
  void Configure(const std::string& address, const std::string& outbound, const std::string& inbound,
                 const std::vector<Link>& links, uint16_t port = 0, const std::string& extra = "") {
    inst_.Mkdir(name_ + "/tmp");
    inst_.Mkdir(name_ + "/insecure");
    std::string text =
        "domain fidonet " + outbound + " 2\n"
        "address " + address + "\n"
        "sysname \"" + name_ + "\"\n"
        "sysop \"Sys Op\"\n"
        "location \"Test\"\n"
        "nodeinfo TCP,BINKP\n"
        "log " + dir_ + "binkd.log\n"
        "loglevel 4\n"
        "conlog 0\n"
        "inbound " + inbound + "\n"
        "inbound-nonsecure " + dir_ + "insecure\n"
        "temp-inbound " + dir_ + "tmp\n"
        "try 1\n"
        "hold 0\n";
    if (port != 0) text += "iport " + std::to_string(port) + "\nbindaddr 127.0.0.1\n";
    for (const Link& l : links) text += "node " + l.address + " " + l.host + " " + l.password + "\n";
    text += extra;
    inst_.Write(name_ + "/binkd.conf", text);
    port_ = port;
  }

  // The server, in the background until Stop; false when it does not listen
  // within kStartSeconds.
  bool Start() {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      // What it says on stopping goes to a file of its own, not the test's output.
      const int out = open((dir_ + "server.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
        close(out);
      }
      execl(kProgram, kProgram, "-s", "-q", config().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < kStartSeconds * 10; ++i) {
      if (Accepts(port_)) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      const timespec tenth{0, 100 * 1000 * 1000};
      nanosleep(&tenth, nullptr);
    }
    return false;
  }

  // SIGTERM, then SIGKILL when it has not ended within kStopSeconds.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < kStopSeconds * 10 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) {
        const timespec tenth{0, 100 * 1000 * 1000};
        nanosleep(&tenth, nullptr);
      }
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

  // One session with `node` as a client; binkd quits when its queue is empty
  // (the run is bounded by the installation's time limit).
  RunResult Poll(const std::string& node) const {
    return inst_.RunProgram(kProgram, {"-p", "-q", "-P", node, config()}, dir_);
  }

 private:
  const Installation& inst_;
  std::string name_;
  std::string dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A ZIP archive of `members` (name, bytes) stored without compression, as
// an uplink's packer may write an ARCmail bundle.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  auto crc32 = [](const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  auto word = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto dword = [&word](std::string& out, uint32_t v) {
    word(out, v & 0xFFFF);
    word(out, v >> 16);
  };
  std::string zip;
  std::string central;
  for (const auto& [name, bytes] : members) {
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    const uint32_t crc = crc32(bytes);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    dword(zip, 0x04034b50);
    for (uint32_t v : {10u, 0u, 0u, 0u, 0x21u}) word(zip, v);  // version, flags, stored, time, date
    dword(zip, crc);
    dword(zip, size);
    dword(zip, size);
    word(zip, static_cast<uint32_t>(name.size()));
    word(zip, 0);
    zip += name + bytes;
    dword(central, 0x02014b50);
    for (uint32_t v : {20u, 10u, 0u, 0u, 0u, 0x21u}) word(central, v);
    dword(central, crc);
    dword(central, size);
    dword(central, size);
    word(central, static_cast<uint32_t>(name.size()));
    for (uint32_t v : {0u, 0u, 0u, 0u}) word(central, v);  // extra, comment, disk, internal attributes
    dword(central, 0);
    dword(central, offset);
    central += name;
  }
  const uint32_t at = static_cast<uint32_t>(zip.size());
  zip += central;
  dword(zip, 0x06054b50);
  for (uint32_t v : {0u, 0u}) word(zip, v);
  word(zip, static_cast<uint32_t>(members.size()));
  word(zip, static_cast<uint32_t>(members.size()));
  dword(zip, static_cast<uint32_t>(central.size()));
  dword(zip, at);
  word(zip, 0);
  return zip;
}

}  // namespace vorlix::e2e
