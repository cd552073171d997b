#pragma once
// One nflog group read with libmnl: the packets the filter's rules log there (the inbound
// connections the port blocks refused), their first bytes from the network header on.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct mnl_socket;

namespace corvane::nflog {

class InboundLog {
 public:
  // Binds the group (copies of `copyRange` bytes, each packet sent at once); fails when another
  // process holds the group or the kernel has no nfnetlink_log.
  static std::expected<std::unique_ptr<InboundLog>, std::string> open(std::uint16_t group, std::uint32_t copyRange);
  ~InboundLog();
  InboundLog(const InboundLog&) = delete;
  InboundLog& operator=(const InboundLog&) = delete;

  int fd() const;
  // Reads what waits without blocking; the number of packets handed over.
  std::size_t read(const std::function<void(std::span<const std::uint8_t> packet)>& handle);

 private:
  explicit InboundLog(mnl_socket* socket) : socket_(socket) {}

  mnl_socket* socket_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
};

}  // namespace corvane::nflog
