// Feeds arbitrary bytes to each content decoder. Traps when the output passes its bound by more
// than one step, a decode of nothing claims output, or a gzip start lies outside the bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/app/inspector/data/BodyDecoding.hpp"

namespace {

namespace B = corvane::BodyDecoding;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto start = B::gzipPayloadStart(bytes)) require(*start >= 10 && *start < size);
  for (const char* coding : {"gzip", "deflate", "br", "zstd"}) {
    const auto decoded = B::decodeContent(bytes, coding);
    if (!decoded) continue;
    require(size > 0);
    require(decoded->bytes.size() <= B::outputBound + B::stepBytes);
    require(decoded->complete || !decoded->bytes.empty());
  }
  return 0;
}
