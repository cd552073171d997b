#pragma once
// How the body view lays out one captured body, computed off the main thread so a large body never
// stalls a frame: the form that suits its bytes (content coding undone), the lines of its text cut
// to a bounded width, the colouring tokens of JSON lines, the placeholder sentences and the note
// on a body of which only the start was kept. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/JSONPretty.hpp"
#include "corvane/shared/inspector/CapturedBody.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

// Re-indented JSON above this many characters is shown without colours.
inline constexpr std::size_t bodyColouringLimit = 200'000;
// A line longer than this many characters continues on the next display line, so no single text
// item ever holds more.
inline constexpr std::size_t displayLineLimit = 2'000;

// One run of a coloured line: `length` UTF-8 bytes of token `kind`.
struct TokenRun {
  JSONPretty::TokenKind kind = JSONPretty::TokenKind::whitespace;
  std::uint32_t length = 0;
  bool operator==(const TokenRun&) const = default;
};

// One display line: where it lies in its text (UTF-8 bytes, no line feed) and, for coloured JSON,
// its runs, which cover the line.
struct DisplayLine {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::vector<TokenRun> runs;
  bool operator==(const DisplayLine&) const = default;
};

// `text` split at line feeds, each line cut into pieces of at most `limit` bytes (never inside a
// UTF-8 sequence). An empty text gives no lines; a trailing line feed gives a last empty line.
std::vector<DisplayLine> displayLines(std::string_view text, std::size_t limit = displayLineLimit);
// The same, with each line's token runs (a token that spans lines is split at the line feed).
std::vector<DisplayLine> colouredLines(std::string_view text, std::size_t limit = displayLineLimit);

struct BodyLayout {
  enum class Form : std::uint8_t { empty, pending, json, text, image, binary };
  Form form = Form::empty;
  // The declared size (`pending`, `binary`).
  std::int64_t size = 0;
  // The whole text of `json` and `text`, and its lines.
  std::string text;
  std::vector<DisplayLine> lines;
  bool coloured = false;
  // The bytes of `image`.
  std::vector<std::uint8_t> imageBytes;
};

// The body in the form that suits it. The content coding of the first Content-Encoding header is
// undone first, so a gzip JSON body shows as JSON; a body whose coding cannot be undone is judged
// on its bytes as captured.
BodyLayout layOutBody(const CapturedBody& captured, std::optional<std::string_view> contentType,
                      std::span<const HTTPHeader> headers);

// A body with more bytes kept than this gets a first page laid out from its start, shown while the
// whole is laid out.
inline constexpr std::size_t previewThreshold = 65'536;
// The first page is made from at most this many bytes of the body (after its coding is undone)...
inline constexpr std::size_t previewTextBytes = 131'072;
// ...undoing the coding of at most this many captured bytes.
inline constexpr std::size_t previewCodedBytes = 32'768;

// The first page of a large text or JSON body, from its start alone: JSON re-indented (without
// colours: a body this large is shown without them), its last, possibly cut, line left out.
// Nothing for a small body, a picture, or a start that is not UTF-8 text. The whole body's layout
// may then differ (the JSON did not parse to its end); the view moves to it keeping the lines the
// two share.
std::optional<BodyLayout> previewBody(const CapturedBody& captured, std::optional<std::string_view> contentType,
                                      std::span<const HTTPHeader> headers);

// "No body."
std::string emptyBodyText();
// "2.0 KB sent, bytes not captured."
std::string notCapturedBodyText(std::int64_t size);
// "Image, 12.0 KB, not decodable."
std::string undecodableImageText(std::int64_t size);
// "binary 12,345 bytes", digits grouped as `groupSeparator` says (empty: none).
std::string binaryBodyText(std::int64_t size, std::string_view groupSeparator);
// "first 64.0 KB of 1.0 MB" when some but not all bytes were kept, else nothing.
std::optional<std::string> partialBodyNote(const CapturedBody& captured);

// An SVG picture that names nothing outside itself: every href is a fragment ("#id") or a data
// URL. One that does is not drawn, so a captured picture never makes the application read a file
// or the network.
bool svgIsSelfContained(std::span<const std::uint8_t> bytes);

}  // namespace corvane
