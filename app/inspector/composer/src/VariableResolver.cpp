#include "corvane/app/inspector/composer/VariableResolver.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

constexpr int deepestLevel = 8;

struct Resolution {
  const VariableResolver& resolver;
  std::vector<std::string> missing;
  // The names being expanded, outermost first, so a name inside its own value stays as written.
  std::vector<std::string> expanding;

  void report(std::string_view name) {
    if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.emplace_back(name);
  }

  const std::string* lookUp(std::string_view name) const {
    for (const VariableResolver::Layer& layer : resolver.layers) {
      if (const auto found = layer.find(name); found != layer.end()) return &found->second;
    }
    return nullptr;
  }

  std::string run(std::string_view text, int level) {
    if (text.find("{{") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t open = text.find("{{", at);
      if (open == std::string_view::npos) break;
      const std::size_t close = text.find("}}", open + 2);
      if (close == std::string_view::npos) break;
      const std::string_view inside = text.substr(open + 2, close - open - 2);
      // A line break inside the braces stays part of the name.
      const std::string_view name = trimmingSpacesAndTabs(inside);
      if (name.empty() || name.find('{') != std::string_view::npos) {
        // Not a reference: the opening pair is text, and the search goes on behind it.
        out.append(text.substr(at, open + 2 - at));
        at = open + 2;
        continue;
      }
      out.append(text.substr(at, open - at));
      const std::string_view written = text.substr(open, close + 2 - open);
      appendValue(out, name, written, level);
      at = close + 2;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
  }

  void appendValue(std::string& out, std::string_view name, std::string_view written, int level) {
    if (level >= deepestLevel) return void(out.append(written));
    if (name.front() == '$') {
      if (resolver.dynamic) {
        if (auto value = resolver.dynamic(name)) return void(out.append(*value));
      }
      report(name);
      return void(out.append(written));
    }
    if (std::find(expanding.begin(), expanding.end(), name) != expanding.end() || level >= deepestLevel) {
      return void(out.append(written));
    }
    const std::string* value = lookUp(name);
    if (!value) {
      report(name);
      return void(out.append(written));
    }
    // A value without references is the common case: no copy, no deeper walk.
    if (value->find("{{") == std::string::npos) return void(out.append(*value));
    expanding.emplace_back(name);
    out.append(run(*value, level + 1));
    expanding.pop_back();
  }
};

// A uniform integer from 0 to 1000, both included: bytes above the last whole multiple are drawn again.
std::uint32_t randomUpToAThousand() {
  constexpr std::uint32_t span = 1001;
  constexpr std::uint32_t limit = UINT32_MAX - UINT32_MAX % span;
  for (;;) {
    std::array<std::uint8_t, 4> bytes{};
    secureRandomBytes(bytes);
    const std::uint32_t value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                                std::uint32_t(bytes[3]) << 24;
    if (value < limit) return value % span;
  }
}

}  // namespace

namespace VariableSyntax {

std::vector<Segment> segments(std::string_view text) {
  std::vector<Segment> out;
  const auto addText = [&out](std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty()) {
      if (auto* last = std::get_if<Text>(&out.back())) return void(last->text.append(piece));
    }
    out.push_back(Text{std::string(piece)});
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("{{", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = trimmingSpacesAndTabs(text.substr(open + 2, close - open - 2));
    if (name.empty() || name.find('{') != std::string_view::npos) {
      addText(text.substr(at, open + 2 - at));
      at = open + 2;
      continue;
    }
    addText(text.substr(at, open - at));
    out.push_back(Reference{std::string(name), std::string(text.substr(open, close + 2 - open))});
    at = close + 2;
  }
  addText(text.substr(std::min(at, text.size())));
  return out;
}

std::vector<std::string> names(const ComposerRequest& request) {
  std::vector<std::string> out;
  const auto scan = [&out](std::string_view text) {
    if (text.find("{{") == std::string_view::npos) return;
    for (const Segment& segment : segments(text)) {
      const auto* reference = std::get_if<Reference>(&segment);
      if (reference && std::find(out.begin(), out.end(), reference->name) == out.end()) out.push_back(reference->name);
    }
  };
  scan(request.url);
  for (const ComposerPair& row : request.params) scan(row.name), scan(row.value);
  for (const ComposerPair& row : request.headers) scan(row.name), scan(row.value);
  scan(request.auth.username);
  scan(request.auth.headerName);
  scan(request.body.text);
  scan(request.body.graphQLQuery);
  scan(request.body.graphQLVariables);
  for (const ComposerPair& row : request.body.form) scan(row.name), scan(row.value);
  for (const ComposerPart& part : request.body.parts) scan(part.value);
  return out;
}

}  // namespace VariableSyntax

std::optional<std::string> VariableResolver::value(std::string_view name) const {
  if (name.starts_with('$')) return dynamic ? dynamic(name) : std::nullopt;
  for (const Layer& layer : layers) {
    if (const auto found = layer.find(name); found != layer.end()) return found->second;
  }
  return std::nullopt;
}

VariableSource VariableResolver::source(std::string_view name) const {
  if (name.starts_with('$')) {
    return dynamic && dynamic(name) ? VariableSource::generated : VariableSource::undefined;
  }
  constexpr std::array<VariableSource, 3> byLayer{VariableSource::saved, VariableSource::environment,
                                                  VariableSource::collection};
  for (std::size_t i = 0; i < std::min(layers.size(), byLayer.size()); ++i) {
    if (layers[i].contains(name)) return byLayer[i];
  }
  return VariableSource::undefined;
}

std::optional<std::string> VariableResolver::dynamicValue(std::string_view name) {
  if (name == "$uuid" || name == "$guid" || name == "$randomUUID") {
    std::string text = Uuid::random().text();
    for (char& c : text) c = asciiLower(c);
    return text;
  }
  if (name == "$timestamp" || name == "$timestampMs" || name == "$isoTimestamp") {
    const Date now = Date::now();
    if (name == "$isoTimestamp") return iso8601Text(now);
    const double scale = name == "$timestamp" ? 1.0 : 1000.0;
    return std::to_string(static_cast<long long>(std::floor(now.unixTime() * scale)));
  }
  if (name == "$randomInt") return std::to_string(randomUpToAThousand());
  return std::nullopt;
}

VariableResolver::Resolved VariableResolver::resolve(std::string_view text) const {
  Resolution resolution{*this, {}, {}};
  std::string out = resolution.run(text, 0);
  return {std::move(out), std::move(resolution.missing)};
}

VariableResolver::Layer VariableResolver::layer(const std::vector<ComposerPair>& rows) {
  Layer out;
  for (const ComposerPair& row : rows) {
    if (row.enabled && !row.name.empty()) out.insert_or_assign(row.name, row.value);
  }
  return out;
}

}  // namespace corvane
