// Feeds arbitrary bytes to the MySQL decoder: the client's side, then the server's side read
// against the client's commands and capabilities. Traps when a result is not well formed.

#include "corvane/shared/inspector/MySQLDecoder.hpp"
#include "wire_decoders_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto sides = fuzz::split(data, size);
  const auto client = MySQLDecoder::describeClient(sides.sent);
  fuzz::requireWellFormed(client.result, sides.sent.size());
  const auto server = MySQLDecoder::describeServer(sides.received, client.commands, client.capabilities);
  fuzz::requireWellFormed(server, sides.received.size());
  fuzz::require(!client.result.invalid && !server.invalid);
  return 0;
}
