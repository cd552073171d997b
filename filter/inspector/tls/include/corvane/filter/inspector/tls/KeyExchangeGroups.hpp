#pragma once
// The key exchange groups the Inspector's TLS contexts offer: the ones this machine's OpenSSL
// configuration allows, with the cheap ones first. A configuration may put P-384 or P-521 first;
// OpenSSL 3.0 computes those with its generic big-number code, several times the cost of X25519 or
// P-256 on each side of every handshake. Only the order changes: no group is added or removed.

#include <cstdint>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace corvane {

// The TLS group ids a client session of `context` offers in its ClientHello, in its order; empty
// when no hello could be made.
std::vector<std::uint16_t> offeredGroups(SSL_CTX* context);

// Sets `context` to `groups` (TLS group ids) with X25519 and P-256 moved ahead of the others. False,
// leaving the context as it was, when `groups` is empty or holds a group this code cannot name.
bool preferCheapGroups(SSL_CTX* context, const std::vector<std::uint16_t>& groups);

}  // namespace corvane
