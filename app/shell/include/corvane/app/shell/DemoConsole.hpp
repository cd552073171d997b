#pragma once
// The application on a terminal: one line for every new flow, prompt, answer and rule change. In
// demo mode a demo user answers each prompt after a few seconds' thought; on the live filter link
// prompts wait for the user, who answers them elsewhere. Main thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class DesktopEntryIndex;

class DemoConsole final {
 public:
  using Writer = std::function<void(const std::string& line)>;
  // How long the demo user thinks before answering, in seconds.
  static constexpr double shortestThought = 2;
  static constexpr double longestThought = 6;

  // Who answers the prompts shown.
  enum class Answering {
    // The demo user, after shortestThought to longestThought seconds.
    demoUser,
    // Nobody here: the prompts are only shown, and reported withdrawn when they leave the queue.
    nobody,
  };

  // Lines are handed to `write` without a line end. Texts from flows and rules are escaped. What
  // the log, the rules and the prompt queue already hold is written at once.
  // `programEntries`: the desktop's program entries that name the programs; none: their paths alone.
  DemoConsole(ConnectionLog* log, PromptCenter* prompts, RulesState* rules, SchedulerPtr mainThread,
              std::mt19937_64 generator, Writer write, std::shared_ptr<const DesktopEntryIndex> programEntries,
              Answering answering = Answering::demoUser);
  ~DemoConsole();
  DemoConsole(const DemoConsole&) = delete;
  DemoConsole& operator=(const DemoConsole&) = delete;

  // "flow 2026-12-19T07:31:02Z allow Google Chrome clients2.google.com:443 TCP"
  static std::string flowLine(const FlowEvent& flow, const DesktopEntryIndex* entries);
  // "prompt <id> Claude claude.ai:443 TCP until 2026-12-19T07:31:47Z"
  static std::string promptLine(const PromptRequest& request, const DesktopEntryIndex* entries);
  // "answer <id> deny forever appAndHost"
  static std::string answerLine(const Uuid& id, const PromptDecision& decision);
  // "withdrawn <id>": the prompt left the queue unanswered.
  static std::string withdrawnLine(const Uuid& id);
  // "rule Deny Claude claude.ai": a new rule, or one that changed.
  static std::string ruleLine(const Rule& rule);
  // "rule removed Deny Claude claude.ai"
  static std::string removedRuleLine(const Rule& rule);

 private:
  void pendingChanged();
  void rulesChanged();
  void answerLater(const Uuid& id);

  QPointer<PromptCenter> prompts_;
  QPointer<RulesState> rules_;
  SchedulerPtr mainThread_;
  std::mt19937_64 generator_;
  Writer write_;
  std::shared_ptr<const DesktopEntryIndex> programEntries_;
  Answering whoAnswers_;
  std::set<Uuid> pending_;    // prompts shown and still waiting
  std::set<Uuid> answering_;  // prompts the demo user answered
  std::map<Uuid, Rule> rulesSeen_;
  QObject context_;  // ends the signal connections with this object
  std::shared_ptr<DemoConsole*> self_;
  std::set<Scheduler::TimerId> timers_;
};

}  // namespace corvane
