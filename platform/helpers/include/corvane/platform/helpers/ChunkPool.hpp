#pragma once
// The byte chunks a relay's loop thread reads and writes, kept for reuse: a chunk read from a
// socket or out of a TLS session is taken from here and given back once it was written, so the
// steady traffic of a kept-alive connection allocates no buffer per chunk. Each thread has a pool
// of its own; a chunk given back on another thread than it was taken on simply joins that one's.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::chunkpool {

using Bytes = std::vector<std::uint8_t>;

// Chunks a thread keeps at most, and the largest capacity kept: a relay has a few chunks in flight
// per connection, and one that read a large burst does not hold its memory for ever.
inline constexpr std::size_t kept = 16;
inline constexpr std::size_t largestKept = 262'144;

// An empty chunk, with the storage of one given back earlier when there is one.
Bytes take();
// A chunk holding a copy of `size` bytes at `data`.
Bytes copyOf(const std::uint8_t* data, std::size_t size);
// Keeps `chunk`'s storage for a later take(); its bytes are gone.
void give(Bytes&& chunk);

}  // namespace corvane::chunkpool
