#pragma once
// Asking the user about a flow: the flow waits paused on an open prompt while the request goes to
// the clients, and is resumed by the first of its answer, its time-out, the withdrawal of a
// prompt nobody could receive, an answer for the whole program, or the loss of every client that
// could answer. A program asks one question at a time: its flows that ask others wait behind its
// open prompt, and when that prompt ends they are judged again (the answer may have made a rule
// for them) and the next of them is asked. An unanswered prompt snoozes its question for reAskInterval; an answer can
// leave a rule kept until restart or stored for ever.
//
// Each path takes the prompt out of the table under the lock before resuming its flows, so
// whichever comes first resumes every waiting flow, exactly once, and the later ones find
// nothing. The lock guards only the tables; settings and rules are reached through FlowGate, and
// sending, saving, logging and resuming happen after it is released, so it is never
// held together with FlowGate's lock or the service's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/PromptClients.hpp"
#include "corvane/filter/PromptService.hpp"
#include "corvane/filter/PromptTable.hpp"
#include "corvane/filter/SnoozeTable.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class PromptExchange final : public PromptService, public std::enable_shared_from_this<PromptExchange> {
 public:
  using Table = PromptTable<HeldFlow>;

  static constexpr const char* queueLabel = "quillot.corvane.filter.gate";
  // The info line for a full table is written at most this often.
  static constexpr double tableFullNoticeInterval = 30;

  struct Options {
    // The clients prompts go to, held weakly (the filter's service keeps them alive); once gone, nobody
    // can answer. Nobody can answer when empty.
    PromptClientsPtr clients;
    // Wall time for deadlines, snoozes and rules; required.
    ClockPtr clock;
    // Runs the prompt time-outs (the filter's: a ThreadScheduler named queueLabel); required.
    SchedulerPtr scheduler;
    std::int64_t maxPrompts = Table::defaultMaxPrompts;
    std::int64_t maxFlowsPerPrompt = Table::defaultMaxFlowsPerPrompt;
    std::int64_t maxFlowsPerProgram = Table::defaultMaxFlowsPerProgram;
    // The machine's owner (filter.json), asked at each new question. With it each user holds a
    // share of the table (PromptShares): the owner's and root's reserved, listed first; without
    // it the table is first come first served.
    std::function<std::optional<std::uint32_t>()> ownerUID;
    std::int64_t reservedPrompts = PromptShares{}.reservedPlaces;
    std::int64_t otherUserPrompts = PromptShares{}.otherPlaces;
    // A uid's user name for its prompts; by default the system's user database.
    std::function<std::optional<std::string>(std::uint32_t uid)> userName;
  };

  // `gate` must outlive the exchange. Throws std::invalid_argument without a clock or a scheduler.
  static std::shared_ptr<PromptExchange> create(FlowGate& gate, Options options);

  // Flows still waiting are denied: a held flow is never left without its one resume.
  ~PromptExchange() override;
  PromptExchange(const PromptExchange&) = delete;
  PromptExchange& operator=(const PromptExchange&) = delete;

  // Whether the flow's question is snoozed now: its flows are denied without asking.
  bool isSnoozed(const FlowEvent& event);

  // Parks the flow on the prompt of its question, sending a new prompt when none is open. The
  // caller answers pause unless the flow was refused, and reports it denied unless it is held.
  AskOutcome ask(HeldFlow&& flow, const FlowEvent& event);

  // The time-out of a prompt, fired by the timer that ask arms. Snoozes the question when someone
  // could have answered (as app-away when no app client is registered), then drops the flows.
  void promptTimedOut(const PromptRequest& request);

  // PromptService, for the filter's service.
  // The user's answer, after the filter's service accepted the caller. Answers to prompts no longer
  // open are ignored.
  void resolvePrompt(const Uuid& id, const PromptDecision& decision) override;
  // Drops the flows of every open prompt without a snooze; for when no client can answer any more.
  void blockAllPrompts() override;
  // Lifts the app-away snoozes and gives every open prompt's request, for an app client that has
  // just registered.
  std::vector<PromptRequest> pendingPrompts() override;

  std::size_t openPromptCount() const;
  std::size_t heldFlowCount() const;

 private:
  PromptExchange(FlowGate& gate, Options options);

  // ask, with the flow left in `flow` when the outcome is refused.
  AskOutcome place(HeldFlow& flow, const FlowEvent& event);
  // The flows that waited behind an ended prompt: each judged again, and those still to be asked
  // placed again in their order (the first opens the next prompt); the lock is not held.
  void askAgain(std::vector<Table::Waiting>& line);
  // Takes out the prompts of the program and lifts their snoozes; the lock is held.
  std::vector<Table::Entry> removePrompts(const AppMatcher& matcher);
  void resume(std::vector<HeldFlow>& flows, bool drop) const;
  void resume(std::vector<Table::Waiting>& line, bool drop) const;
  PromptClientsPtr clients() const;
  // The shares for the owner as it is now; none without an owner source.
  std::optional<PromptShares> currentShares() const;
  std::optional<std::string> userNameOf(std::uint32_t uid);
  // Whether a full share's info line is due for the uid; the lock is held.
  bool shareNoticeDue(std::optional<std::uint32_t> uid, const Date& now);

  FlowGate& gate_;
  const ClockPtr clock_;
  const SchedulerPtr scheduler_;
  const Logger log_;

  mutable std::mutex lock_;
  Table table_;
  SnoozeTable snoozes_;
  std::optional<Date> lastTableFullNotice_;
  std::map<std::optional<std::uint32_t>, Date> lastShareFullNotice_;
  std::map<std::string, Date> lastLineFullNotice_;
  const std::weak_ptr<PromptClients> clients_;
  const std::function<std::optional<std::uint32_t>()> ownerUID_;
  const std::int64_t reservedPrompts_;
  const std::int64_t otherUserPrompts_;
  const std::function<std::optional<std::string>(std::uint32_t)> userName_;
  std::mutex namesLock_;
  std::map<std::uint32_t, std::optional<std::string>> names_;
};

}  // namespace corvane
