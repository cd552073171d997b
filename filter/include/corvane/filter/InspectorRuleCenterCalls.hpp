#pragma once
// The rule centre as the Inspector service's rule calls: the clients read the held items and hit
// counts from it and resolve held items through it.

#include <memory>
#include <utility>

#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"

namespace corvane {

class InspectorRuleCenterCalls final : public InspectorRuleCalls {
 public:
  explicit InspectorRuleCenterCalls(InspectorRuleCenterPtr center) : center_(std::move(center)) {}

  InspectorRuleState ruleState() override { return center_->ruleState(); }
  bool resolve(const Uuid& id, InspectorPauseDecision decision) override {
    return center_->complete(id, std::move(decision));
  }

 private:
  InspectorRuleCenterPtr center_;
};

}  // namespace corvane
