#include "corvane/app/inspector/detail/SecretBanner.hpp"

namespace corvane::SecretBanner {

std::string message(std::span<const SecretFinding> findings, bool isRevealed) {
  if (findings.empty()) return {};
  std::string text = findings.front().summary();
  if (text.ends_with('.')) text.pop_back();
  if (findings.size() > 1) text += ", and " + std::to_string(findings.size() - 1) + " more";
  text += isRevealed ? ". Shown as captured; exports stay masked." : ". Masked in the view and in exports.";
  return text;
}

std::string tooltip(std::span<const SecretFinding> findings) {
  std::string text;
  for (const SecretFinding& finding : findings) {
    if (!text.empty()) text += '\n';
    text += finding.summary();
  }
  return text;
}

std::string buttonText(bool isRevealed) { return isRevealed ? "Mask again" : "Reveal once"; }

std::string buttonTooltip(bool isRevealed) {
  return isRevealed ? "Mask the values again" : "Show the values until another request is selected";
}

}  // namespace corvane::SecretBanner
