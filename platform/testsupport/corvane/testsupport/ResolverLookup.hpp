#pragma once
// A program's own name lookup, as the tests' connecting program and the benchmarks make it: one A
// query to port 53 of a resolver, over UDP or over a TCP connection opened first, without the C
// library's resolver and its files.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::testing {

// The first IPv4 address the resolver gives for `name`, as text; empty when the lookup failed.
// Over TCP the query is sent once the connection is open, framed by its two-byte length.
inline std::string lookUpIPv4(const std::string& name, const char* resolver, bool overTCP = false) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(53);
  if (::inet_pton(AF_INET, resolver, &server.sin_addr) != 1) return {};
  std::vector<unsigned char> query = {0x4a, 0x17, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    if (dot == start || dot - start > 63) return {};
    query.push_back(static_cast<unsigned char>(dot - start));
    query.insert(query.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot));
    start = dot + 1;
  }
  query.insert(query.end(), {0, 0, 1, 0, 1});  // the root, type A, class IN
  const int fd = ::socket(AF_INET, (overTCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  unsigned char answer[1500];
  ssize_t length = -1;
  if (overTCP) {
    const std::size_t size = query.size();
    query.insert(query.begin(), {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)});
  }
  // Each read waits at most five seconds; over TCP the answer's length comes first.
  const auto receive = [&](unsigned char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 5000) != 1) break;
      const ssize_t n = ::recv(fd, into + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (!overTCP) break;
    }
    return got;
  };
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
      ::send(fd, query.data(), query.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(query.size())) {
    if (!overTCP) {
      length = static_cast<ssize_t>(receive(answer, sizeof answer));
    } else if (unsigned char framing[2]; receive(framing, 2) == 2) {
      const std::size_t size = std::min<std::size_t>((framing[0] << 8) | framing[1], sizeof answer);
      length = static_cast<ssize_t>(receive(answer, size));
    }
  }
  ::close(fd);
  if (overTCP) query.erase(query.begin(), query.begin() + 2);
  if (length < 12 || answer[0] != query[0] || answer[1] != query[1] || (answer[3] & 0x0F) != 0) return {};
  const auto size = static_cast<std::size_t>(length);
  // Past a name, labels or a compression pointer; `size` when it runs off the end.
  const auto skipName = [&](std::size_t at) {
    while (at < size) {
      if ((answer[at] & 0xC0) == 0xC0) return at + 2;
      if (answer[at] == 0) return at + 1;
      at += answer[at] + 1u;
    }
    return size;
  };
  std::size_t at = 12;
  for (unsigned questions = (answer[4] << 8) | answer[5]; questions > 0; --questions) at = skipName(at) + 4;
  for (unsigned records = (answer[6] << 8) | answer[7]; records > 0 && at < size; --records) {
    at = skipName(at);
    if (at + 10 > size) return {};
    const unsigned type = (answer[at] << 8) | answer[at + 1];
    const unsigned dataLength = (answer[at + 8] << 8) | answer[at + 9];
    at += 10;
    if (at + dataLength > size) return {};
    if (type == 1 && dataLength == 4) {
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, answer + at, text, sizeof text);
      return text;
    }
    at += dataLength;
  }
  return {};
}

}  // namespace corvane::testing
