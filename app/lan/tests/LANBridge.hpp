#pragma once
// A local network of namespaces for the LAN scan's tests, as root: a bridge joining this computer
// (the client, 10.206.0.50/24, its default route through the gateway), a gateway at 10.206.0.1
// that answers PTR queries, and five devices (10.206.0.11 to .15, real makers' hardware prefixes
// and one locally administered address) the client never talked to. Removed with its namespaces.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::testing {

// Answers each PTR query with one name: "gateway-box.lan" for the gateway's own address, and for
// any other one a name that only repeats the address.
inline std::string answerPTRQueries() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(53);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return "bind failed";
  NamespaceChild::signalReady();
  int answered = 0;
  pollfd wait{socket, POLLIN, 0};
  while (::poll(&wait, 1, 20000) > 0) {
    std::uint8_t query[512];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(socket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 12) continue;
    std::vector<std::uint8_t> reply(query, query + got);
    reply[2] = 0x81;
    reply[3] = 0x80;
    reply[7] = 1;
    // The address's last byte is the question's first label.
    const std::string last(reinterpret_cast<const char*>(query + 13), query[12]);
    const std::string target = last == "1" ? "gateway-box" : "10-206-0-" + last;
    const std::vector<std::uint8_t> record{0xc0, 0x0c, 0, 12, 0, 1,
                                           0,    0,    0, 60, 0, static_cast<std::uint8_t>(target.size() + 6)};
    reply.insert(reply.end(), record.begin(), record.end());
    reply.push_back(static_cast<std::uint8_t>(target.size()));
    reply.insert(reply.end(), target.begin(), target.end());
    reply.insert(reply.end(), {3, 'l', 'a', 'n', 0});
    ::sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    ++answered;
  }
  return std::to_string(answered);
}

// The devices' hardware addresses, in the order of their addresses.
inline const std::vector<std::string> lanBridgeDeviceMACs{"3c:5a:b4:00:00:0b", "00:14:22:00:00:0c", "b8:27:eb:00:00:0d",
                                                          "f0:d5:bf:00:00:0e", "0a:11:22:33:44:0f"};

class LANBridge {
 public:
  LANBridge() {
    std::string commands =
        "ip -n " + bridge.name() + " link add br0 type bridge && ip -n " + bridge.name() + " link set br0 up";
    auto join = [&](const NetworkNamespace& ns, int port, const std::string& address, const std::string& mac) {
      const std::string peer = "p" + std::to_string(port);
      commands += " && ip -n " + ns.name() + " link add eth0 type veth peer name " + peer + " netns " + bridge.name() +
                  " && ip -n " + bridge.name() + " link set " + peer + " master br0 up && ip -n " + ns.name() +
                  " link set eth0 address " + mac + " && ip -n " + ns.name() + " addr add " + address +
                  "/24 dev eth0 && ip -n " + ns.name() + " link set eth0 up";
    };
    join(client, 0, "10.206.0.50", "02:00:00:00:00:50");
    join(gateway, 1, "10.206.0.1", "00:00:0c:00:00:01");
    for (int i = 0; i < 5; ++i) join(devices[i], 2 + i, "10.206.0." + std::to_string(11 + i), lanBridgeDeviceMACs[i]);
    commands += " && ip -n " + client.name() + " route add default via 10.206.0.1 && echo ok";
    const std::string output = commandOutput(commands);
    if (output.find("ok") == std::string::npos) error_ = output;
  }

  bool ok() const { return error_.empty() && client.valid() && gateway.valid(); }
  std::string error() const { return error_ + client.error() + gateway.error(); }

  NetworkNamespace bridge, client, gateway;
  NetworkNamespace devices[5];

 private:
  std::string error_;
};

}  // namespace corvane::testing
