// Feeds arbitrary bytes to the PostgreSQL decoder on both sides, with the client's encryption
// requests handed to the server's side. Traps when a result is not well formed or when decoding
// only the consumed bytes gives other messages.

#include "corvane/shared/inspector/PostgresDecoder.hpp"
#include "wire_decoders_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto sides = fuzz::split(data, size);
  const auto client = PostgresDecoder::describeClient(sides.sent);
  const auto server = PostgresDecoder::describeServer(sides.received, client.encryptionRequests);
  fuzz::requireWellFormed(client.result, sides.sent.size());
  fuzz::requireWellFormed(server, sides.received.size());
  const auto prefix =
      PostgresDecoder::describeClient(sides.sent.first(static_cast<std::size_t>(client.result.consumed)));
  fuzz::require(prefix.result.messages == client.result.messages && !prefix.result.invalid);
  return 0;
}
