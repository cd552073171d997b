#include "corvane/shared/inspector/AIStreamDelta.hpp"

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

const std::string* stringAt(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::string_view text(AIStreamFormat format) {
  switch (format) {
    case AIStreamFormat::anthropic: return "anthropic";
    case AIStreamFormat::openAI: return "openAI";
    case AIStreamFormat::gemini: return "gemini";
    case AIStreamFormat::textDelta: return "textDelta";
    case AIStreamFormat::plain: break;
  }
  return "plain";
}

std::optional<std::pair<AIStreamFormat, std::string>> aiStreamDelta(std::span<const std::uint8_t> payload) {
  const nlohmann::json json = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const std::string* type = stringAt(json, "type");

  if (type && *type == "content_block_delta") {
    const auto delta = json.find("delta");
    if (delta != json.end() && delta->is_object()) {
      const std::string* deltaType = stringAt(*delta, "type");
      const std::string* text = stringAt(*delta, "text");
      if (deltaType && *deltaType == "text_delta" && text) return std::pair{AIStreamFormat::anthropic, *text};
      return std::nullopt;
    }
  }
  if (type && *type == "response.output_text.delta") {
    if (const std::string* delta = stringAt(json, "delta")) return std::pair{AIStreamFormat::openAI, *delta};
  }
  if (const auto choices = json.find("choices");
      choices != json.end() && choices->is_array() && !choices->empty() && choices->front().is_object()) {
    const nlohmann::json& first = choices->front();
    if (const auto delta = first.find("delta"); delta != first.end() && delta->is_object()) {
      if (const std::string* content = stringAt(*delta, "content")) return std::pair{AIStreamFormat::openAI, *content};
    }
    if (const std::string* text = stringAt(first, "text")) return std::pair{AIStreamFormat::openAI, *text};
    return std::nullopt;
  }
  if (const auto candidates = json.find("candidates");
      candidates != json.end() && candidates->is_array() && !candidates->empty() && candidates->front().is_object()) {
    const nlohmann::json& first = candidates->front();
    const auto content = first.find("content");
    if (content != first.end() && content->is_object() && !content->empty()) {
      const auto parts = content->find("parts");
      if (parts != content->end() && parts->is_array()) {
        std::string joined;
        for (const nlohmann::json& part : *parts) {
          if (!part.is_object()) continue;
          if (const std::string* text = stringAt(part, "text")) joined += *text;
        }
        if (joined.empty()) return std::nullopt;
        return std::pair{AIStreamFormat::gemini, std::move(joined)};
      }
    }
  }
  if (type && endsWith(*type, "delta")) {
    if (const std::string* text = stringAt(json, "text")) return std::pair{AIStreamFormat::textDelta, *text};
  }
  return std::nullopt;
}

}  // namespace corvane
