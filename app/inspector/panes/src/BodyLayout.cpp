#include "corvane/app/inspector/panes/BodyLayout.hpp"

#include <algorithm>
#include <cctype>

#include "corvane/app/inspector/data/BodyDecoding.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {
namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<DisplayLine> displayLines(std::string_view text, std::size_t limit) {
  std::vector<DisplayLine> lines;
  if (text.empty()) return lines;
  limit = std::max<std::size_t>(limit, 4);
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::size_t at = start;
    do {
      std::size_t cut = std::min(end, at + limit);
      // Never inside a UTF-8 sequence: back off to the sequence's first byte.
      while (cut < end && cut > at && continuationByte(text[cut])) --cut;
      if (cut == at) cut = std::min(end, at + limit);
      lines.push_back({at, cut - at, {}});
      at = cut;
    } while (at < end);
    if (feed == std::string_view::npos) break;
    start = feed + 1;
    if (start == text.size()) {
      lines.push_back({start, 0, {}});
      break;
    }
  }
  return lines;
}

std::vector<DisplayLine> colouredLines(std::string_view text, std::size_t limit) {
  std::vector<DisplayLine> lines = displayLines(text, limit);
  // The kind of every byte, then each line's runs over its own bytes.
  std::vector<JSONPretty::TokenKind> kinds(text.size(), JSONPretty::TokenKind::whitespace);
  std::size_t at = 0;
  for (const JSONPretty::Token& token : JSONPretty::tokenize(text)) {
    std::fill_n(kinds.begin() + static_cast<std::ptrdiff_t>(at), token.text.size(), token.kind);
    at += token.text.size();
  }
  for (DisplayLine& line : lines) {
    for (std::size_t i = line.offset; i < line.offset + line.length; ++i) {
      if (!line.runs.empty() && line.runs.back().kind == kinds[i]) {
        ++line.runs.back().length;
      } else {
        line.runs.push_back({kinds[i], 1});
      }
    }
  }
  return lines;
}

BodyLayout layOutBody(const CapturedBody& captured, std::optional<std::string_view> contentType,
                      std::span<const HTTPHeader> headers) {
  using Case = InspectorFormat::BodyPresentation::Case;
  BodyLayout layout;
  InspectorFormat::BodyPresentation shown;
  if (captured.data.empty()) {
    shown = InspectorFormat::bodyPresentation(captured, contentType);
  } else {
    BodyDecoding::Body content = BodyDecoding::decodedBody(captured, headers);
    CapturedBody decoded{captured.size, captured.contentType, std::move(content.bytes)};
    shown = InspectorFormat::bodyPresentation(decoded, contentType);
  }
  layout.size = captured.size;
  switch (shown.kind) {
    case Case::empty: layout.form = BodyLayout::Form::empty; break;
    case Case::notCaptured: layout.form = BodyLayout::Form::pending; break;
    case Case::binary: layout.form = BodyLayout::Form::binary; break;
    case Case::image:
      layout.form = BodyLayout::Form::image;
      layout.imageBytes = std::move(shown.bytes);
      break;
    case Case::json:
    case Case::text:
      layout.form = shown.kind == Case::json ? BodyLayout::Form::json : BodyLayout::Form::text;
      layout.text = std::move(shown.text);
      // Characters, not bytes: continuation bytes do not count.
      layout.coloured = shown.kind == Case::json &&
                        static_cast<std::size_t>(std::ranges::count_if(
                            layout.text, [](char c) { return !continuationByte(c); })) <= bodyColouringLimit;
      layout.lines = layout.coloured ? colouredLines(layout.text) : displayLines(layout.text);
      break;
  }
  return layout;
}

std::optional<BodyLayout> previewBody(const CapturedBody& captured, std::optional<std::string_view> contentType,
                                      std::span<const HTTPHeader> headers) {
  using Kind = InspectorFormat::ContentKind;
  if (captured.data.size() <= previewThreshold) return std::nullopt;
  const std::optional<Kind> kind = InspectorFormat::contentKind(contentType);
  if (kind == Kind::image) return std::nullopt;
  std::string start;
  if (const std::optional<std::string> encoding = InspectorFormat::headerValue("Content-Encoding", headers)) {
    const std::size_t coded = std::min(captured.data.size(), previewCodedBytes);
    const std::optional<BodyDecoding::Decoded> decoded =
        BodyDecoding::decodeContent(std::span(captured.data).first(coded), *encoding);
    if (decoded) {
      start.assign(decoded->bytes.begin(), decoded->bytes.end());
    } else {
      start.assign(captured.data.begin(), captured.data.begin() + static_cast<std::ptrdiff_t>(coded));
    }
  } else {
    start.assign(captured.data.begin(),
                 captured.data.begin() + static_cast<std::ptrdiff_t>(std::min(captured.data.size(), previewTextBytes)));
  }
  if (start.size() > previewTextBytes) start.resize(previewTextBytes);
  // Leave out a sequence cut at the end: find the last sequence's first byte.
  if (!start.empty()) {
    std::size_t lead = start.size() - 1;
    while (lead > 0 && start.size() - lead < 4 && continuationByte(start[lead])) --lead;
    if (utf8SequenceLength(start, lead) != start.size() - lead) start.resize(lead);
  }
  if (!isWellFormedUtf8(start) || start.find('\0') != std::string::npos) return std::nullopt;

  const bool markup = kind == Kind::html || kind == Kind::javascript || kind == Kind::css;
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  const bool json = !markup && first != std::string::npos && (start[first] == '{' || start[first] == '[');
  BodyLayout layout;
  layout.form = json ? BodyLayout::Form::json : BodyLayout::Form::text;
  layout.size = captured.size;
  layout.text = json ? JSONPretty::reindent(start, "  ") : std::move(start);
  layout.lines = displayLines(layout.text);
  if (layout.lines.size() > 1) layout.lines.pop_back();
  return layout;
}

std::string emptyBodyText() { return "No body."; }

std::string notCapturedBodyText(std::int64_t size) { return inspectorByteText(size) + " sent, bytes not captured."; }

std::string undecodableImageText(std::int64_t size) { return "Image, " + inspectorByteText(size) + ", not decodable."; }

std::string binaryBodyText(std::int64_t size, std::string_view groupSeparator) {
  const bool negative = size < 0;
  const std::string digits = std::to_string(negative ? -size : size);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += groupSeparator;
    grouped += digits[i];
  }
  return "binary " + std::string(negative ? "-" : "") + grouped + " bytes";
}

std::optional<std::string> partialBodyNote(const CapturedBody& captured) {
  const auto kept = static_cast<std::int64_t>(captured.data.size());
  if (kept == 0 || kept >= captured.size) return std::nullopt;
  return "first " + inspectorByteText(kept) + " of " + inspectorByteText(captured.size);
}

bool svgIsSelfContained(std::span<const std::uint8_t> bytes) {
  std::string lower(bytes.begin(), bytes.end());
  std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  const auto skipSpace = [&lower](std::size_t at) {
    while (at < lower.size() && std::isspace(static_cast<unsigned char>(lower[at]))) ++at;
    return at;
  };
  const auto internal = [&lower](std::size_t at) {
    return lower.compare(at, 1, "#") == 0 || lower.compare(at, 5, "data:") == 0;
  };
  for (std::size_t at = lower.find("href"); at != std::string::npos; at = lower.find("href", at + 4)) {
    std::size_t value = skipSpace(at + 4);
    if (value >= lower.size() || lower[value] != '=') continue;
    value = skipSpace(value + 1);
    if (value < lower.size() && (lower[value] == '"' || lower[value] == '\'')) value = skipSpace(value + 1);
    if (!internal(value)) return false;
  }
  // Style sheets name pictures and fonts with url(...).
  for (std::size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
    std::size_t value = skipSpace(at + 4);
    if (value < lower.size() && (lower[value] == '"' || lower[value] == '\'')) value = skipSpace(value + 1);
    if (!internal(value)) return false;
  }
  // An entity can name a file of its own.
  return lower.find("<!entity") == std::string::npos && lower.find("xi:include") == std::string::npos;
}

}  // namespace corvane
