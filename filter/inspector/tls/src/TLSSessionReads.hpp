#pragma once
// What the relay's two in-memory TLS sessions (towards the program and towards the server) share:
// OpenSSL's reason for an error, and draining the decrypted bytes a session holds.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::tlsreads {

inline std::string openSSLReason(unsigned long code) {
  if (code == 0) return "unknown error";
  if (const char* reason = ERR_reason_error_string(code)) return reason;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

struct Drained {
  std::size_t bytes = 0;
  // The peer sent its close_notify.
  bool peerClosed = false;
  // OpenSSL's reason when the session failed while reading.
  std::optional<std::string> failure;
};

// Reads decrypted bytes into `buffer` (grown to `limit` once and kept, so no chunk clears a
// fresh one) until `limit`, the records at hand run out, the peer closes, or the session fails.
inline Drained drain(SSL* session, std::vector<std::uint8_t>& buffer, std::size_t limit) {
  if (buffer.size() < limit) buffer.resize(limit);
  Drained out;
  while (out.bytes < limit) {
    ERR_clear_error();
    const int n = SSL_read(session, buffer.data() + out.bytes, static_cast<int>(limit - out.bytes));
    if (n > 0) {
      out.bytes += static_cast<std::size_t>(n);
      continue;
    }
    const int reason = SSL_get_error(session, n);
    if (reason == SSL_ERROR_ZERO_RETURN) {
      out.peerClosed = true;
    } else if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
      out.failure = openSSLReason(ERR_peek_error());
      ERR_clear_error();
    }
    break;
  }
  return out;
}

}  // namespace corvane::tlsreads
