#pragma once
// One socket on which a program of this computer takes connections or datagrams, as the inbound
// firewall lists them: the listening TCP sockets and the bound UDP sockets of every family, asked
// of the kernel through sock_diag, each with the program that holds it (found in /proc/*/fd).
// Another user's socket whose process cannot be read is listed under its owner's user name, with
// no pid.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct Listener {
  std::string command;  // the holder's program; its owner's user name when the holder is unknown
  pid_t pid = 0;        // 0 when unknown
  std::string address;  // the local address without brackets, "*" for every address
  std::uint16_t port = 0;
  TransportProtocol proto = TransportProtocol::tcp;
  std::optional<std::string> state;  // "LISTEN" for TCP; none for UDP

  bool operator==(const Listener&) const = default;

  // "tcp:512:*:49152": transport, pid, address and port, unique within one scan.
  std::string id() const;
  // 127.0.0.1, ::1 and every 127.x address; "*" and every other address are reachable.
  bool isLoopback() const;
  // "All interfaces", "This computer only" or the address itself.
  std::string scopeLabel() const;

  // Runs both dumps and names the holders; what cannot be listed is left out. Blocking: run it
  // off the main thread.
  static std::vector<Listener> scan(const std::filesystem::path& procRoot = "/proc");
  // The sockets of the demo's desktop, which demo mode lists in place of this machine's own.
  static std::vector<Listener> demo();
  // The rows for `sockets` with holders from `procRoot`'s fd folders; UDP sockets connected to a
  // peer are not listeners and are left out. Sorted by port, then protocol, then address.
  static std::vector<Listener> fromSockets(const std::vector<ProcNetSocket>& sockets,
                                           const std::filesystem::path& procRoot);
};

}  // namespace corvane
