#pragma once
// Tells from a program's first bytes whether its stream is TLS (with the ClientHello read), plain
// HTTP/1 or something else. It only looks: the relay keeps and replays the bytes itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/filter/inspector/transport/TLSClientHello.hpp"

namespace corvane {

struct SniffResult {
  enum class Kind : std::uint8_t { tls, needMore, plainHTTP, other };
  Kind kind = Kind::needMore;
  // Meaningful for `tls` only.
  TLSClientHello hello;

  bool operator==(const SniffResult&) const = default;
};

class StreamSniffer {
 public:
  // Enough for the longest method with its space ("OPTIONS ", "CONNECT ").
  static constexpr std::size_t headLength = 8;

  // Takes the next chunk the program sent; feed until the answer is not `needMore`.
  SniffResult feed(std::span<const std::uint8_t> chunk);

  const TLSClientHello::Reader& tls() const { return tls_; }

 private:
  std::array<std::uint8_t, headLength> head_{};
  std::size_t headSize_ = 0;
  TLSClientHello::Reader tls_;
};

}  // namespace corvane
