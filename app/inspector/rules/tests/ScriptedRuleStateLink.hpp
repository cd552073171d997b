#pragma once
// A breakpoint-state link the test answers by hand: every fetch and answer waits until the test
// replies to it, so the order of events is the test's.

#include <deque>
#include <utility>
#include <vector>

#include "corvane/app/filtercontrol/InspectorRuleStateLink.hpp"

namespace corvane::testing {

class ScriptedRuleStateLink final : public InspectorRuleStateLink {
 public:
  struct Answer {
    Uuid id;
    InspectorPauseDecision decision;
    ResolveDone done;
  };

  void fetchRuleState(StateDone done) override { fetches.push_back(std::move(done)); }
  void resolvePause(const Uuid& id, const InspectorPauseDecision& decision, ResolveDone done) override {
    answers.push_back({id, decision, std::move(done)});
  }

  // Answers the oldest waiting fetch.
  void reply(std::optional<InspectorRuleState> state) {
    StateDone done = std::move(fetches.front());
    fetches.pop_front();
    done(std::move(state));
  }
  void answer(InspectorPauseOutcome outcome) {
    ResolveDone done = std::move(answers.front().done);
    sent.push_back({answers.front().id, answers.front().decision, nullptr});
    answers.pop_front();
    done(outcome);
  }

  std::deque<StateDone> fetches;
  std::deque<Answer> answers;
  std::vector<Answer> sent;
};

}  // namespace corvane::testing
