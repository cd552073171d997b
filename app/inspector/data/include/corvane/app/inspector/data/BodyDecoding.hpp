#pragma once
// Bodies with their content coding undone. The filter stores a body as it travelled, so a gzip,
// deflate, Brotli or zstd body is kept compressed; readers (the export, the secrets scan, the agent
// readings) want the content. Nothing here fails: what cannot be decoded comes back as the
// captured bytes, or as no text. A decode that stopped before the stream's end (a cut capture,
// the output bound) says so, so that no caller passes it off as the whole body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Only the plain records, so the decoders also build where the JSON layer cannot.
#include "corvane/shared/inspector/CapturedBody.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane::BodyDecoding {

// Output made per decoding step.
inline constexpr std::size_t stepBytes = 65'536;
// Decoding stops once the output is larger; it may pass it by up to one step.
inline constexpr std::size_t outputBound = 8'388'608;
// The gzip header is looked for in this many leading bytes.
inline constexpr std::size_t gzipHeaderWindow = 4'096;
// A zstd frame asking for a larger window is refused, as HTTP clients cap it there too.
inline constexpr unsigned zstdWindowLogMax = 23;

enum class Algorithm : std::uint8_t { rawDeflate, brotli, zstd };

struct Decoded {
  std::vector<std::uint8_t> bytes;
  // The stream ended; false when decoding stopped at a cut, an error after some output, or the bound.
  bool complete = true;
  bool operator==(const Decoded&) const = default;
};

// The decoded bytes, or nothing when the decoder cannot start or fails before any output.
std::optional<Decoded> inflate(std::span<const std::uint8_t> bytes, Algorithm algorithm);

// Where the DEFLATE data of a gzip member begins, or nothing when the header is no gzip header.
std::optional<std::size_t> gzipPayloadStart(std::span<const std::uint8_t> bytes);

// One coding name, lower case and trimmed: "gzip", "x-gzip", "deflate" (zlib-wrapped or raw),
// "br", "zstd"; nothing for any other name or a stream that gives nothing.
std::optional<Decoded> decodeContent(std::span<const std::uint8_t> bytes, std::string_view encoding);

struct Body {
  // The decoded body, or the captured bytes when there was no coding to undo or it failed.
  std::vector<std::uint8_t> bytes;
  // A coding was undone.
  bool decoded = false;
  // The bytes are the whole body: the capture kept all of it and any decode reached the end.
  bool complete = true;
};

// The body with the coding of the first Content-Encoding header undone. A list of codings is not
// split: at most one coding is ever undone.
Body decodedBody(const CapturedBody& body, std::span<const HTTPHeader> headers);

// The decoded body as text: strict UTF-8, else with each ill-formed subpart replaced when fewer
// than one scalar in twenty needed it; nothing for empty bytes or anything else.
std::optional<std::string> decodedBodyText(const CapturedBody& body, std::span<const HTTPHeader> headers);

// The U+FFFD scalars of `text`, in order.
std::string replacementScalars(std::string_view text);

}  // namespace corvane::BodyDecoding
