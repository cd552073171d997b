#pragma once
// The text of a gzip member, as a client reading Content-Encoding: gzip gets it; empty when the
// bytes are not a whole member. The demo's tests read its compressed bodies through it.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::testing {

inline std::string inflated(const std::vector<std::uint8_t>& data) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return {};
  std::string out;
  std::vector<char> buffer(16384);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

}  // namespace corvane::testing
