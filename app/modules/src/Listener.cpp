#include "corvane/app/modules/Listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>
#include <tuple>

#include "corvane/platform/netfilter/SocketDiag.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string addressText(const ProcNetSocket& socket) {
  const auto& a = socket.localAddress;
  if (socket.family == AF_INET) {
    if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) return "*";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, a.data(), text, sizeof text);
    return text;
  }
  if (std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; })) return "*";
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, a.data(), text, sizeof text);
  return text;
}

// The user name of a socket's owner, for a socket whose process this user cannot see.
std::string ownerName(std::uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0') {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

struct Holder {
  pid_t pid = 0;
  std::string command;
};

// One pass over every readable /proc/PID/fd: the lowest pid holding each wanted inode. A process
// of another user whose folder cannot be read is skipped.
std::map<std::uint64_t, Holder> holders(const std::map<std::uint64_t, bool>& wanted, const fs::path& procRoot) {
  std::map<std::uint64_t, Holder> found;
  std::error_code error;
  for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    const auto [at, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed != std::errc() || at != name.data() + name.size() || pid <= 0) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd; fd.increment(fdError)) {
      std::error_code linkError;
      const std::string target = fs::read_symlink(fd->path(), linkError).string();
      if (linkError || !target.starts_with("socket:[") || !target.ends_with("]")) continue;
      std::uint64_t inode = 0;
      const char* first = target.data() + 8;
      const char* last = target.data() + target.size() - 1;
      if (std::from_chars(first, last, inode).ec != std::errc() || !wanted.contains(inode)) continue;
      auto existing = found.find(inode);
      if (existing != found.end() && existing->second.pid <= pid) continue;
      std::error_code exeError;
      std::string command = fs::read_symlink(it->path() / "exe", exeError).filename().string();
      if (exeError || command.empty()) command = "pid " + std::to_string(pid);
      found[inode] = Holder{pid, std::move(command)};
    }
  }
  return found;
}

}  // namespace

std::string Listener::id() const {
  return std::string(text(proto)) + ":" + std::to_string(pid) + ":" + address + ":" + std::to_string(port);
}

bool Listener::isLoopback() const { return address == "127.0.0.1" || address == "::1" || address.starts_with("127."); }

std::string Listener::scopeLabel() const {
  if (address == "*") return "All interfaces";
  if (isLoopback()) return "This computer only";
  return address;
}

std::vector<Listener> Listener::fromSockets(const std::vector<ProcNetSocket>& sockets, const fs::path& procRoot) {
  std::map<std::uint64_t, bool> wanted;
  for (const ProcNetSocket& socket : sockets) {
    if (socket.inode != 0) wanted[socket.inode] = true;
  }
  const std::map<std::uint64_t, Holder> found = holders(wanted, procRoot);
  std::vector<Listener> rows;
  for (const ProcNetSocket& socket : sockets) {
    const bool tcp = socket.state == ProcNetSocket::listen;
    // A UDP socket with a peer takes datagrams only from it: not something others connect to.
    if (!tcp && socket.remotePort != 0) continue;
    Listener row;
    row.address = addressText(socket);
    row.port = socket.localPort;
    row.proto = tcp ? TransportProtocol::tcp : TransportProtocol::udp;
    if (tcp) row.state = "LISTEN";
    if (auto holder = found.find(socket.inode); holder != found.end()) {
      row.pid = holder->second.pid;
      row.command = holder->second.command;
    } else {
      row.command = ownerName(socket.uid);
    }
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const Listener& a, const Listener& b) {
    return std::tie(a.port, a.proto, a.address, a.pid) < std::tie(b.port, b.proto, b.address, b.pid);
  });
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::vector<Listener> Listener::demo() {
  using enum TransportProtocol;
  return {
      {"sshd", 812, "*", 22, tcp, "LISTEN"},
      {"root", 0, "*", 111, tcp, "LISTEN"},
      {"cupsd", 1044, "127.0.0.1", 631, tcp, "LISTEN"},
      {"cupsd", 1044, "::1", 631, tcp, "LISTEN"},
      {"systemd-resolved", 601, "127.0.0.53", 53, tcp, "LISTEN"},
      {"systemd-resolved", 601, "127.0.0.53", 53, udp, std::nullopt},
      {"avahi-daemon", 733, "*", 5353, udp, std::nullopt},
      {"avahi-daemon", 733, "*", 40512, udp, std::nullopt},
      {"postgres", 1302, "127.0.0.1", 5432, tcp, "LISTEN"},
      {"kdeconnectd", 1980, "*", 1716, tcp, "LISTEN"},
      {"kdeconnectd", 1980, "*", 1716, udp, std::nullopt},
      {"syncthing", 2210, "*", 22000, tcp, "LISTEN"},
      {"syncthing", 2210, "*", 22000, udp, std::nullopt},
      {"syncthing", 2210, "*", 21027, udp, std::nullopt},
      {"syncthing", 2210, "127.0.0.1", 8384, tcp, "LISTEN"},
      {"python3", 4821, "192.168.1.23", 8000, tcp, "LISTEN"},
  };
}

std::vector<Listener> Listener::scan(const fs::path& procRoot) {
  SocketDiag diag;
  std::vector<ProcNetSocket> sockets;
  for (std::uint8_t family : {std::uint8_t(AF_INET), std::uint8_t(AF_INET6)}) {
    SocketDiagQuery query;
    query.family = family;
    if (auto tcp = diag.listeners(query)) sockets.insert(sockets.end(), tcp->begin(), tcp->end());
    if (auto udp = diag.udpSockets(query)) {
      for (ProcNetSocket& socket : *udp) {
        // A UDP dump lists every state; only a socket without a peer waits for anyone's datagrams.
        socket.state = 0;
        sockets.push_back(socket);
      }
    }
  }
  return fromSockets(sockets, procRoot);
}

}  // namespace corvane
