#include "corvane/app/composer/VariableResolver.hpp"

#include <algorithm>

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
      const std::string_view name = trimmingWhitespace(inside);
      if (name.empty() || name.find('{') != std::string_view::npos) {
        // Not a reference: the first brace is text, and a reference may still start at the next.
        out.append(text.substr(at, open + 1 - at));
        at = open + 1;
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

}  // namespace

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
