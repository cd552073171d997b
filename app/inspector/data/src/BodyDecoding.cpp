#include "corvane/app/inspector/data/BodyDecoding.hpp"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>

namespace corvane::BodyDecoding {
namespace {

enum class Step : std::uint8_t { more, end, error };

// Runs `step` until the stream ends, fails, stops making progress or passes the bound. `step`
// appends at most stepBytes and tells whether input remains.
template <class Run>
std::optional<Decoded> drive(Run step, std::size_t expected) {
  Decoded out;
  // Each step writes straight into the output's tail; a known size saves the regrowth.
  out.bytes.reserve(std::min(expected, outputBound) + stepBytes);
  for (;;) {
    const std::size_t before = out.bytes.size();
    out.bytes.resize(before + stepBytes);
    std::size_t produced = 0;
    bool inputLeft = false;
    const Step result = step(out.bytes.data() + before, produced, inputLeft);
    out.bytes.resize(before + produced);
    if (out.bytes.size() > outputBound) {
      out.complete = false;
      return out;
    }
    if (result == Step::end) return out;
    if (result == Step::error || (produced == 0 && !inputLeft)) break;
  }
  if (out.bytes.empty()) return std::nullopt;
  out.complete = false;
  return out;
}

std::optional<Decoded> rawInflate(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  const std::unique_ptr<z_stream, void (*)(z_stream*)> release(&stream, [](z_stream* s) { inflateEnd(s); });
  // zlib reads its input through a non-const pointer but never writes it.
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  return drive(
      [&](std::uint8_t* into, std::size_t& produced, bool& inputLeft) {
        stream.next_out = into;
        stream.avail_out = static_cast<uInt>(stepBytes);
        const int result = ::inflate(&stream, Z_SYNC_FLUSH);
        produced = stepBytes - stream.avail_out;
        inputLeft = stream.avail_in > 0;
        if (result == Z_STREAM_END) return Step::end;
        if (result == Z_OK || result == Z_BUF_ERROR) return Step::more;
        return Step::error;
      },
      bytes.size() * 4);
}

std::optional<Decoded> brotliDecode(std::span<const std::uint8_t> bytes) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  const std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> release(state, BrotliDecoderDestroyInstance);
  const std::uint8_t* next = bytes.data();
  std::size_t available = bytes.size();
  return drive(
      [&](std::uint8_t* into, std::size_t& produced, bool& inputLeft) {
        std::size_t room = stepBytes;
        std::uint8_t* out = into;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state, &available, &next, &room, &out, nullptr);
        produced = stepBytes - room;
        inputLeft = available > 0;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return Step::end;
        if (result == BROTLI_DECODER_RESULT_ERROR) return Step::error;
        // Needing more input when all of it was given is a cut stream: no progress ends the loop.
        return Step::more;
      },
      bytes.size() * 4);
}

std::optional<Decoded> zstdDecode(std::span<const std::uint8_t> bytes) {
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (stream == nullptr) return std::nullopt;
  const std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> release(stream, ZSTD_freeDStream);
  if (ZSTD_isError(ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, static_cast<int>(zstdWindowLogMax)))) {
    return std::nullopt;
  }
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  const unsigned long long declared = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  const std::size_t expected = declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR
                                   ? bytes.size() * 4
                                   : static_cast<std::size_t>(std::min<unsigned long long>(declared, outputBound));
  bool frameOpen = false;
  return drive(
      [&](std::uint8_t* into, std::size_t& produced, bool& inputLeft) {
        ZSTD_outBuffer out{into, stepBytes, 0};
        const std::size_t result = ZSTD_decompressStream(stream, &out, &in);
        produced = out.pos;
        inputLeft = in.pos < in.size;
        if (ZSTD_isError(result)) return Step::error;
        // 0: a frame just ended and all its output was flushed; a body may hold several frames.
        frameOpen = result != 0;
        if (!frameOpen && !inputLeft) return Step::end;
        return Step::more;
      },
      expected);
}

std::size_t skipZeroTerminated(std::span<const std::uint8_t> window, std::size_t at) {
  if (at >= window.size()) return at;
  while (at < window.size() && window[at] != 0) ++at;
  return at + 1;
}

}  // namespace

std::optional<Decoded> inflate(std::span<const std::uint8_t> bytes, Algorithm algorithm) {
  if (bytes.empty()) return std::nullopt;
  switch (algorithm) {
    case Algorithm::rawDeflate: return rawInflate(bytes);
    case Algorithm::brotli: return brotliDecode(bytes);
    case Algorithm::zstd: return zstdDecode(bytes);
  }
  return std::nullopt;
}

std::optional<std::size_t> gzipPayloadStart(std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> window = bytes.first(std::min(bytes.size(), gzipHeaderWindow));
  if (window.size() < 10 || window[0] != 0x1F || window[1] != 0x8B || window[2] != 0x08) return std::nullopt;
  const std::uint8_t flags = window[3];
  std::size_t at = 10;
  if (flags & 0x04) {
    if (window.size() < 12) return std::nullopt;
    at = 12 + (static_cast<std::size_t>(window[10]) | static_cast<std::size_t>(window[11]) << 8);
  }
  if (flags & 0x08) at = skipZeroTerminated(window, at);
  if (flags & 0x10) at = skipZeroTerminated(window, at);
  if (flags & 0x02) at += 2;
  if (at >= bytes.size()) return std::nullopt;
  return at;
}

std::optional<Decoded> decodeContent(std::span<const std::uint8_t> bytes, std::string_view encoding) {
  if (encoding == "gzip" || encoding == "x-gzip") {
    const std::optional<std::size_t> start = gzipPayloadStart(bytes);
    if (!start) return std::nullopt;
    return inflate(bytes.subspan(*start), Algorithm::rawDeflate);
  }
  if (encoding == "deflate") {
    const bool wrapped = bytes.size() > 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] * 256 + bytes[1]) % 31 == 0;
    return inflate(wrapped ? bytes.subspan(2) : bytes, Algorithm::rawDeflate);
  }
  if (encoding == "br") return inflate(bytes, Algorithm::brotli);
  if (encoding == "zstd") return inflate(bytes, Algorithm::zstd);
  return std::nullopt;
}

}  // namespace corvane::BodyDecoding
