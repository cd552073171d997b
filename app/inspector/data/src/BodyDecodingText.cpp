// The message side of body decoding: the coding named by the headers, and text. Apart from the
// decoders so that those build alone.
#include "corvane/app/inspector/data/BodyDecoding.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::BodyDecoding {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The Content-Encoding in lower case, spaces and tabs around it trimmed; empty without one.
std::string codingOf(std::span<const HTTPHeader> headers) {
  std::string coding = InspectorFormat::headerValue("Content-Encoding", headers).value_or("");
  for (char& c : coding) c = asciiLower(c);
  const std::size_t first = coding.find_first_not_of(" \t");
  return first == std::string::npos ? "" : coding.substr(first, coding.find_last_not_of(" \t") - first + 1);
}

// The text of bytes: as they are when well-formed UTF-8, else repaired when few were broken.
std::optional<std::string> textOf(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  // One copy of the bytes, not a conversion byte by byte.
  if (isWellFormedUtf8(bytes)) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string text = utf8Repaired(bytes);
  std::size_t scalars = 0;
  for (const char c : text) scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const std::size_t replaced = replacementScalars(text).size() / 3;
  if (replaced * 20 < scalars) return text;
  return std::nullopt;
}

}  // namespace

Body decodedBody(const CapturedBody& body, std::span<const HTTPHeader> headers) {
  const bool wholeCapture = static_cast<std::int64_t>(body.data.size()) >= body.size;
  const std::string coding = codingOf(headers);
  if (!body.data.empty() && !coding.empty() && coding != "identity") {
    if (std::optional<Decoded> decoded = decodeContent(body.data, coding)) {
      return Body{std::move(decoded->bytes), true, wholeCapture && decoded->complete};
    }
  }
  return Body{body.data, false, wholeCapture};
}

std::string replacementScalars(std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string found;
  for (std::size_t at = text.find(replacement); at != std::string_view::npos;
       at = text.find(replacement, at + replacement.size())) {
    found += replacement;
  }
  return found;
}

std::optional<std::string> decodedBodyText(const CapturedBody& body, std::span<const HTTPHeader> headers) {
  // A body without a coding is read in place, not copied once more first.
  const std::string coding = codingOf(headers);
  if (coding.empty() || coding == "identity") return textOf(body.data);
  return textOf(decodedBody(body, headers).bytes);
}

}  // namespace corvane::BodyDecoding
