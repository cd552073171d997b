#include "corvane/app/inspector/AgentCall.hpp"

namespace corvane {

std::optional<AgentCall> AgentCall::parse(const InspectorSession&, std::span<const StreamFrame>) {
  return std::nullopt;
}

std::optional<ModelPrice> AgentPriceList::price(std::string_view model) const {
  const auto found = models.find(model);
  if (found == models.end()) return std::nullopt;
  return found->second;
}

}  // namespace corvane
