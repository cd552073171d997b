// Feeds arbitrary bytes to the reading of one streamed AI event, then wraps the input's text in
// each dialect's own event. Traps when a delta is not well-formed UTF-8 or names no dialect, when
// blanks around the JSON or writing it anew change the answer, or when a dialect's event does not
// give back exactly the text put in it.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/AIStreamDelta.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using corvane::AIStreamFormat;

void requireDelta(const nlohmann::json& event, AIStreamFormat format, const std::string& text) {
  const std::string payload = event.dump();
  const auto delta = corvane::aiStreamDelta(bytes(payload));
  require(delta.has_value() && delta->first == format && delta->second == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const auto delta = corvane::aiStreamDelta(payload);
  if (delta) {
    require(delta->first != AIStreamFormat::plain);
    require(corvane::isWellFormedUtf8(std::string_view(delta->second)));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Blanks go after a byte order mark, which the reader takes only at the very start.
    const std::string_view mark = "\xEF\xBB\xBF";
    const std::size_t lead = text.starts_with(mark) ? mark.size() : 0;
    const std::string padded = std::string(text.substr(0, lead)) + " \r\n" + std::string(text.substr(lead)) + "\n\t";
    require(corvane::aiStreamDelta(bytes(padded)) == delta);
    const nlohmann::json parsed = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    require(parsed.is_object());
    require(corvane::aiStreamDelta(bytes(parsed.dump())) == delta);
  }

  // The input's text (repaired to UTF-8) as each dialect sends it.
  const std::string text = corvane::utf8Repaired(payload);
  requireDelta({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}},
               AIStreamFormat::anthropic, text);
  requireDelta({{"type", "response.output_text.delta"}, {"delta", text}}, AIStreamFormat::openAI, text);
  requireDelta({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}, AIStreamFormat::openAI, text);
  requireDelta({{"type", "reasoning_delta"}, {"text", text}}, AIStreamFormat::textDelta, text);
  if (!text.empty()) {
    // Gemini's parts are joined in order, whatever else sits between them.
    const std::size_t cut = text.size() / 2;
    std::size_t at = cut;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    const nlohmann::json parts = {
        {{"text", text.substr(0, at)}}, 7, {{"inlineData", "x"}}, {{"text", text.substr(at)}}};
    requireDelta({{"candidates", {{{"content", {{"parts", parts}, {"role", "model"}}}}}}}, AIStreamFormat::gemini,
                 text);
  }
  return 0;
}
