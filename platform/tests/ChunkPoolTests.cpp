// The relay's chunk pool: a chunk taken again holds none of the bytes it had, and the pool keeps
// neither more chunks nor larger ones than it says.

#include <gtest/gtest.h>

#include "corvane/platform/helpers/ChunkPool.hpp"

namespace corvane {
namespace {

// Takes every chunk the pool holds: pooled chunks always have storage, an empty pool gives none.
void emptyThePool() {
  while (chunkpool::take().capacity() > 0) {
  }
}

TEST(ChunkPool, AChunkTakenAgainKeepsItsStorageButNoneOfItsBytes) {
  emptyThePool();
  chunkpool::give(chunkpool::Bytes(1000, 'x'));
  const chunkpool::Bytes again = chunkpool::take();
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), 1000u);

  chunkpool::give(chunkpool::Bytes(1000, 'x'));
  const std::uint8_t fresh[] = {'a', 'b', 'c'};
  EXPECT_EQ(chunkpool::copyOf(fresh, sizeof fresh), chunkpool::Bytes({'a', 'b', 'c'}));
  EXPECT_EQ(chunkpool::copyOf(fresh, 0), chunkpool::Bytes());
}

TEST(ChunkPool, KeepsNoMoreChunksAndNoLargerOnesThanItsBounds) {
  emptyThePool();
  chunkpool::give(chunkpool::Bytes(chunkpool::largestKept + 1));
  EXPECT_EQ(chunkpool::take().capacity(), 0u) << "a chunk above the largest kept was kept";

  for (std::size_t i = 0; i < chunkpool::kept + 4; ++i) chunkpool::give(chunkpool::Bytes(64));
  std::size_t withStorage = 0;
  for (std::size_t i = 0; i < chunkpool::kept + 4; ++i) withStorage += chunkpool::take().capacity() > 0 ? 1 : 0;
  EXPECT_EQ(withStorage, chunkpool::kept);
}

}  // namespace
}  // namespace corvane
