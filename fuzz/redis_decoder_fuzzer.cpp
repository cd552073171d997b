// Feeds arbitrary bytes to the Redis decoder on both sides. Traps when a result is not well formed
// or when decoding only the consumed bytes gives other messages.

#include "corvane/shared/inspector/RedisDecoder.hpp"
#include "wire_decoders_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto sides = fuzz::split(data, size);
  for (const auto& [bytes, client] : {std::pair{sides.sent, true}, std::pair{sides.received, false}}) {
    const WireDecodeResult result = RedisDecoder::decode(bytes, client);
    fuzz::requireWellFormed(result, bytes.size());
    const WireDecodeResult prefix =
        RedisDecoder::decode(bytes.first(static_cast<std::size_t>(result.consumed)), client);
    fuzz::require(prefix.messages == result.messages && !prefix.invalid && prefix.consumed == result.consumed);
  }
  return 0;
}
