// Feeds arbitrary bytes to the MQTT decoder, the server's side read at the level the client's
// side ended with. Traps when a result is not well formed or when decoding only the consumed bytes
// gives other messages.

#include "corvane/shared/inspector/MQTTDecoder.hpp"
#include "wire_decoders_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto sides = fuzz::split(data, size);
  const auto client = MQTTDecoder::describe(sides.sent, true, std::nullopt);
  const auto server = MQTTDecoder::describe(sides.received, false, client.level);
  fuzz::requireWellFormed(client.result, sides.sent.size());
  fuzz::requireWellFormed(server.result, sides.received.size());
  const auto prefix = MQTTDecoder::describe(sides.received.first(static_cast<std::size_t>(server.result.consumed)),
                                            false, client.level);
  fuzz::require(prefix.result.messages == server.result.messages && !prefix.result.invalid);
  return 0;
}
