#include "corvane/shared/rules/RuleImport.hpp"

#include "corvane/shared/rules/RuleLabels.hpp"

namespace corvane {

std::optional<std::string> RuleImport::skippedSummary(const std::vector<Skipped>& skipped) {
  if (skipped.empty()) return std::nullopt;
  constexpr std::size_t kListed = 10;
  const auto count = static_cast<std::int64_t>(skipped.size());
  std::string text = "Skipped " + countedNoun(count, "rule") + " whose host can never match:";
  for (std::size_t i = 0; i < skipped.size() && i < kListed; ++i) {
    text += "\nRule " + std::to_string(skipped[i].number) + ": " + skipped[i].reason;
  }
  if (skipped.size() > kListed) text += "\nand " + std::to_string(skipped.size() - kListed) + " more.";
  return text;
}

}  // namespace corvane
