#include "corvane/platform/helpers/ChunkPool.hpp"

namespace corvane::chunkpool {
namespace {

std::vector<Bytes>& pool() {
  thread_local std::vector<Bytes> chunks;
  return chunks;
}

}  // namespace

Bytes take() {
  std::vector<Bytes>& chunks = pool();
  if (chunks.empty()) return {};
  Bytes chunk = std::move(chunks.back());
  chunks.pop_back();
  return chunk;
}

Bytes copyOf(const std::uint8_t* data, std::size_t size) {
  Bytes chunk = take();
  chunk.assign(data, data + size);
  return chunk;
}

void give(Bytes&& chunk) {
  std::vector<Bytes>& chunks = pool();
  if (chunk.capacity() == 0 || chunk.capacity() > largestKept || chunks.size() >= kept) {
    Bytes().swap(chunk);
    return;
  }
  chunk.clear();
  if (chunks.capacity() < kept) chunks.reserve(kept);
  chunks.push_back(std::move(chunk));
}

}  // namespace corvane::chunkpool
