// Feeds arbitrary bytes to the ClientHello reader whole, byte by byte and in chunks, and to the
// body parser directly. Traps when the answers differ with the chunking, when the reader keeps
// more than its budget, or when a server name it gives would not pass the host-name check again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/filter/inspector/transport/ServerName.hpp"
#include "corvane/filter/inspector/transport/TLSClientHello.hpp"

namespace {

using corvane::TLSClientHello;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void checkHello(const TLSClientHello& hello) {
  if (hello.serverName) {
    require(!hello.hasInvalidServerName);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(hello.serverName->data());
    require(corvane::normalizedServerName(std::span(bytes, hello.serverName->size())) == hello.serverName);
  }
}

TLSClientHello::ParseResult readInChunks(std::span<const std::uint8_t> bytes, std::size_t chunk) {
  TLSClientHello::Reader reader;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
    require(reader.pendingBytes() <= TLSClientHello::Reader::budget);
  }
  return reader.result();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto hello = TLSClientHello::parseBody(bytes)) checkHello(*hello);

  TLSClientHello::Reader whole;
  const auto result = whole.feed(bytes);
  if (result.kind == TLSClientHello::ParseResult::Kind::hello) checkHello(result.hello);
  require(whole.total() == size);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{61}}) {
    require(readInChunks(bytes, chunk) == result);
  }
  return 0;
}
