#pragma once
// A DNS server for end-to-end tests on UDP port 53 of an address in a network namespace: the A
// records of its table, no records for other types of a known name, and no such name for the rest.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "corvane/testsupport/NamespaceServer.hpp"

namespace corvane::testing {

class TestDNSServer {
 public:
  TestDNSServer(const std::string& ns, const char* address, std::map<std::string, std::string> table)
      : table_(std::move(table)) {
    socket_ = testing::boundIn(ns, SOCK_DGRAM, address, 53);
    if (socket_) worker_ = std::thread([this] { serve(); });
  }
  ~TestDNSServer() {
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
  }
  bool ok() const { return worker_.joinable(); }
  int queries() const { return queries_.load(); }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{socket_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 50) != 1) continue;
      std::uint8_t query[512];
      sockaddr_storage from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          ::recvfrom(socket_.get(), query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 12) continue;
      const std::optional<std::string> reply = answer(query, static_cast<std::size_t>(got));
      if (!reply) continue;
      ++queries_;
      (void)::sendto(socket_.get(), reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  // The reply to one query with one question; none for anything else.
  std::optional<std::string> answer(const std::uint8_t* query, std::size_t size) const {
    if (query[4] != 0 || query[5] != 1) return std::nullopt;
    std::string name;
    std::size_t at = 12;
    while (at < size && query[at] != 0) {
      const std::size_t label = query[at];
      if (label > 63 || at + 1 + label >= size) return std::nullopt;
      if (!name.empty()) name += '.';
      for (std::size_t i = 0; i < label; ++i) name += static_cast<char>(std::tolower(query[at + 1 + i]));
      at += 1 + label;
    }
    if (at + 5 > size) return std::nullopt;
    const std::size_t questionEnd = at + 5;
    const std::uint16_t type = static_cast<std::uint16_t>(query[at + 1] << 8 | query[at + 2]);
    const auto found = table_.find(name);
    std::string reply(reinterpret_cast<const char*>(query), questionEnd);
    reply[2] = static_cast<char>(0x81 | (query[2] & 0x01));
    reply[3] = static_cast<char>(found == table_.end() ? 0x83 : 0x80);
    reply[6] = reply[7] = reply[8] = reply[9] = reply[10] = reply[11] = 0;
    if (found != table_.end() && type == 1) {
      in_addr address{};
      ::inet_pton(AF_INET, found->second.c_str(), &address);
      reply[7] = 1;
      // A pointer to the question's name, IN A, a minute, four bytes.
      reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
      reply.append(reinterpret_cast<const char*>(&address), 4);
    }
    return reply;
  }

  std::map<std::string, std::string> table_;
  FileDescriptor socket_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> queries_{0};
  std::thread worker_;
};

}  // namespace corvane::testing
