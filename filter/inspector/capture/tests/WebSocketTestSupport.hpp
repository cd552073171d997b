#pragma once
// Builds WebSocket frames and raw DEFLATE message payloads for the tests.

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One frame; masked with `key` when it is given.
inline Bytes frame(std::uint8_t firstByte, const Bytes& payload, const Bytes& key = {}) {
  Bytes out{firstByte};
  const std::uint8_t maskBit = key.empty() ? 0 : 0x80;
  const std::size_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<std::uint8_t>(maskBit | n));
  } else if (n <= 0xFFFF) {
    out.push_back(static_cast<std::uint8_t>(maskBit | 126));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    out.push_back(static_cast<std::uint8_t>(maskBit | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> shift));
  }
  out.insert(out.end(), key.begin(), key.end());
  for (std::size_t i = 0; i < n; ++i) out.push_back(key.empty() ? payload[i] : payload[i] ^ key[i % 4]);
  return out;
}

// Compresses messages the way a permessage-deflate sender does: each message sync-flushed and
// its trailing 00 00 FF FF removed; the context is kept between calls unless reset.
class MessageDeflater {
 public:
  MessageDeflater() { deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
  ~MessageDeflater() { deflateEnd(&z_); }
  MessageDeflater(const MessageDeflater&) = delete;
  MessageDeflater& operator=(const MessageDeflater&) = delete;

  Bytes compress(const Bytes& message, bool resetAfter = false) {
    Bytes out(message.size() + 1024);
    Bytes input = message;
    z_.next_in = input.data();
    z_.avail_in = static_cast<uInt>(input.size());
    std::size_t produced = 0;
    do {
      if (out.size() - produced < 1024) out.resize(out.size() * 2);
      z_.next_out = out.data() + produced;
      z_.avail_out = static_cast<uInt>(out.size() - produced);
      deflate(&z_, Z_SYNC_FLUSH);
      produced = out.size() - z_.avail_out;
    } while (z_.avail_out == 0 || z_.avail_in > 0);
    out.resize(produced - 4);
    if (resetAfter) deflateReset(&z_);
    return out;
  }

 private:
  z_stream z_{};
};

}  // namespace corvane::testing
