// Feeds arbitrary first bytes of a stream to the sniffer whole and byte by byte. Traps when the
// two ways decide differently, or when a decided head could have been decided otherwise.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/filter/inspector/transport/StreamSniffer.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Kind = corvane::SniffResult::Kind;
  const std::span<const std::uint8_t> bytes(data, size);

  corvane::StreamSniffer whole;
  const auto result = whole.feed(bytes);
  // Eight bytes always decide a stream that does not look like TLS.
  if (size >= 8 && data[0] != 22) require(result.kind != Kind::needMore);
  if (result.kind == Kind::plainHTTP) require(size >= 4 && data[0] >= 'C' && data[0] <= 'T');

  corvane::StreamSniffer bytewise;
  corvane::SniffResult last;
  for (std::size_t i = 0; i < size && last.kind == Kind::needMore; ++i) last = bytewise.feed(bytes.subspan(i, 1));
  require(last == result);
  return 0;
}
