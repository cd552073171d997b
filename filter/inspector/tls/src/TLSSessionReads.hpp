#pragma once
// What the relay's two in-memory TLS sessions (towards the program and towards the server) share:
// OpenSSL's reason for an error, and draining the decrypted bytes a session holds.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/helpers/ChunkPool.hpp"

namespace corvane::tlsreads {

inline std::string openSSLReason(unsigned long code) {
  if (code == 0) return "unknown error";
  if (const char* reason = ERR_reason_error_string(code)) return reason;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Empties the thread's error queue before a read or write on a session, as SSL_get_error needs.
// Clearing costs a walk over every slot of the queue, so an empty queue, the usual case, is only
// looked at.
inline void clearErrorsBeforeCall() {
  if (ERR_peek_error() != 0) ERR_clear_error();
}

struct Drained {
  // The decrypted bytes, in a chunk of their own that is handed on as it is.
  std::vector<std::uint8_t> bytes;
  // The peer sent its close_notify.
  bool peerClosed = false;
  // OpenSSL's reason when the session failed while reading.
  std::optional<std::string> failure;
};

// Reads decrypted bytes until `limit`, the records at hand run out, the peer closes, or the
// session fails. The chunk is sized by the encrypted bytes the session holds (a record's
// plaintext is never longer than the record), so the bytes are decrypted straight into the chunk
// that is passed on: no scratch buffer to copy out of, and a small record costs a small chunk.
inline Drained drain(SSL* session, std::size_t limit) {
  Drained out;
  out.bytes = chunkpool::take();
  const std::size_t held = static_cast<std::size_t>(SSL_pending(session)) + BIO_ctrl_pending(SSL_get_rbio(session));
  // Even with nothing held, one read learns the session's state (an alert already taken in).
  out.bytes.resize(std::clamp<std::size_t>(held, 1, limit));
  std::size_t filled = 0;
  while (filled < out.bytes.size()) {
    clearErrorsBeforeCall();
    const int n = SSL_read(session, out.bytes.data() + filled, static_cast<int>(out.bytes.size() - filled));
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
      // Nothing left in the session or its input: a further read could only ask for more bytes.
      if (SSL_has_pending(session) == 0 && BIO_ctrl_pending(SSL_get_rbio(session)) == 0) break;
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
  out.bytes.resize(filled);
  // A read that found nothing gives its chunk back rather than drop it with the empty result.
  if (filled == 0) chunkpool::give(std::move(out.bytes));
  return out;
}

}  // namespace corvane::tlsreads
