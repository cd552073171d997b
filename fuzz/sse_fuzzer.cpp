// Feeds arbitrary bytes to the server-sent-event parser whole, byte by byte and in chunks.
// Traps when the events differ with the chunking, pass their limits or hold invalid UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvane/filter/inspector/capture/SSEParser.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace {

using corvane::SSEEvent;
using corvane::SSEParser;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<SSEEvent> parse(std::span<const std::uint8_t> stream, std::size_t chunk) {
  SSEParser parser;
  std::vector<SSEEvent> all;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    auto some = parser.feed(stream.subspan(at, std::min(chunk, stream.size() - at)));
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const auto whole = parse(stream, size + 1);
  std::int64_t wire = 0;
  for (const SSEEvent& event : whole) {
    require(event.data.size() <= SSEParser::maxDataBytes);
    require(corvane::isWellFormedUtf8(std::string_view(event.data)));
    require(corvane::isWellFormedUtf8(std::string_view(event.name)) && !event.name.empty());
    if (event.id) require(corvane::isWellFormedUtf8(std::string_view(*event.id)));
    require(event.wireBytes >= 1);
    wire += event.wireBytes;
  }
  require(wire <= static_cast<std::int64_t>(size));
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) require(parse(stream, chunk) == whole);
  return 0;
}
