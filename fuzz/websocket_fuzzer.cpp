// Feeds arbitrary bytes to a WebSocket message assembler (with its frame parser and, when the
// first byte asks for it, the raw inflater) whole and in small chunks. Traps when the messages
// differ with the chunking or break what the capture relies on (payloads within the limit, sizes
// that add up, close fields only on close messages).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvane/filter/inspector/capture/WebSocketMessageAssembler.hpp"

namespace {

using corvane::WebSocketMessage;
using corvane::WebSocketMessageAssembler;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Setup {
  std::int64_t limit;
  bool deflate;
  bool noContextTakeover;
};

std::vector<WebSocketMessage> assemble(const Setup& setup, std::span<const std::uint8_t> stream, std::size_t chunk) {
  WebSocketMessageAssembler assembler(setup.limit, setup.deflate, setup.noContextTakeover);
  std::vector<WebSocketMessage> all;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    auto some = assembler.feed(stream.subspan(at, std::min(chunk, stream.size() - at)));
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the direction's terms: bit 0 deflate, bit 1 no context takeover,
  // bits 2 and 3 the payload limit.
  constexpr std::int64_t limits[] = {16384, 0, 10, 4096};
  const Setup setup{limits[(data[0] >> 2) & 3], (data[0] & 1) != 0, (data[0] & 2) != 0};
  const std::span<const std::uint8_t> stream(data + 1, size - 1);

  const auto whole = assemble(setup, stream, stream.size() + 1);
  for (const WebSocketMessage& m : whole) {
    // Control payloads are not cut again: under deflate the frame parser keeps up to 125 of them.
    const std::size_t kept = m.opcode >= 8 && setup.deflate ? 125 : static_cast<std::size_t>(setup.limit);
    require(m.payload.size() <= std::max(kept, static_cast<std::size_t>(setup.limit)));
    require(m.fragments >= 1);
    if (m.opcode >= 8) require(m.fragments == 1 && m.size <= 125 && !m.inflated);
    if (!m.inflated.value_or(false)) require(m.size <= m.wireBytes);
    if (m.inflated == true) require(setup.deflate);
    if (m.closeCode) require(m.opcode == 8 && m.closeReason && *m.closeCode <= 0xFFFF);
  }
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}}) require(assemble(setup, stream, chunk) == whole);
  return 0;
}
