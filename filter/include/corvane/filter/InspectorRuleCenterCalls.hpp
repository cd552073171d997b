#pragma once
// The rule centre as the Inspector service's rule calls: the clients read the held items and hit
// counts from it and resolve held items through it.

#include <memory>
#include <string_view>
#include <utility>

#include "corvane/filter/InspectorService.hpp"
#include "corvane/shared/inspector/InspectorRuleCenter.hpp"

namespace corvane {

class InspectorRuleCenterCalls final : public InspectorRuleCalls {
 public:
  explicit InspectorRuleCenterCalls(InspectorRuleCenterPtr center) : center_(std::move(center)) {}

  json::Value ruleState() override { return center_->state(); }
  bool resolve(std::string_view id, const json::Value& decision) override { return center_->resolve(id, decision); }

 private:
  InspectorRuleCenterPtr center_;
};

}  // namespace corvane
