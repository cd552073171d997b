#pragma once
// An HTTP/1.1 server on the IPv6 loopback that records every request whole (method, target, headers in
// order, the body read by Content-Length or chunked), for the tests that run exported code
// against it. "/redirect" answers 302 to "/landed"; every other target answers 200 "ok", unless
// the test gives an answer of its own, which writes to the connection and says whether it stays
// open. Each connection is served on its own thread, so a slow answer holds up no other.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane::testing {

class RecordingHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<HTTPHeader> headers;
    std::string body;

    std::string header(std::string_view name) const {
      for (const HTTPHeader& h : headers) {
        if (h.isNamed(name)) return h.value;
      }
      return "<none>";
    }
  };

  // Writes the whole answer to `client`; false closes the connection after it.
  using Answer = std::function<bool(int client, const Request& request)>;

  explicit RecordingHttpServer(Answer answer = {}) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin6_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RecordingHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    {
      std::lock_guard lock(mutex_);
      for (const int client : clients_) ::shutdown(client, SHUT_RDWR);
    }
    for (std::thread& connection : connections_) connection.join();
    for (const int client : clients_) ::close(client);
    ::close(listener_);
  }

  static void write(int client, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The IPv6 literal's brackets are what curl would read as a range without --globoff.
  std::string base() const { return "http://[::1]:" + std::to_string(port_); }
  bool stopping() const { return stopping_.load(); }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  static bool readMore(int fd, std::string& buffer) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // One request from the connection's buffer; false when the peer closed first.
  static bool readRequest(int fd, std::string& buffer, Request& out) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore(fd, buffer)) return false;
    }
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    out.method = line.substr(0, space);
    out.target = line.substr(space + 1, line.rfind(' ') - space - 1);
    while (lineEnd != std::string::npos) {
      const std::size_t next = head.find("\r\n", lineEnd + 2);
      const std::string field =
          head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
      if (auto parsed = HTTPHeader::parse(field)) out.headers.push_back(*parsed);
      lineEnd = next;
    }
    if (out.header("Transfer-Encoding") == "chunked") {
      while (true) {
        std::size_t sizeEnd;
        while ((sizeEnd = buffer.find("\r\n")) == std::string::npos) {
          if (!readMore(fd, buffer)) return false;
        }
        const std::size_t size = std::strtoul(buffer.substr(0, sizeEnd).c_str(), nullptr, 16);
        while (buffer.size() < sizeEnd + 2 + size + 2) {
          if (!readMore(fd, buffer)) return false;
        }
        out.body.append(buffer, sizeEnd + 2, size);
        buffer.erase(0, sizeEnd + 2 + size + 2);
        if (size == 0) break;
      }
    } else if (const std::string length = out.header("Content-Length"); length != "<none>") {
      const std::size_t size = std::strtoul(length.c_str(), nullptr, 10);
      while (buffer.size() < size) {
        if (!readMore(fd, buffer)) return false;
      }
      out.body = buffer.substr(0, size);
      buffer.erase(0, size);
    }
    return true;
  }

  void serve() {
    while (!stopping_) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
      connections_.emplace_back([this, client] { converse(client); });
    }
  }

  void converse(int client) {
    std::string buffer;
    Request request;
    while (readRequest(client, buffer, request)) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      if (answer_) {
        if (!answer_(client, request)) break;
      } else {
        const bool redirect = request.target == "/redirect";
        write(client, redirect ? "HTTP/1.1 302 Found\r\nLocation: /landed\r\nContent-Length: 0\r\n\r\n"
                               : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
      request = Request{};
    }
    ::shutdown(client, SHUT_RDWR);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  Answer answer_;
  std::vector<int> clients_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace corvane::testing
