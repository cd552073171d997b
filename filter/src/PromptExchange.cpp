#include "corvane/filter/PromptExchange.hpp"

#include <pwd.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {
namespace {

// A settings value in seconds made safe for date and timer arithmetic: a value that is not a
// number falls back, a negative one counts as 0, and a huge one is capped (about 31 years) so
// that converting it to nanoseconds cannot overflow.
double boundedSeconds(double seconds, double fallback) {
  if (std::isnan(seconds)) return fallback;
  constexpr double cap = 1e9;
  if (seconds < 0) return 0;
  return seconds > cap ? cap : seconds;
}

std::optional<std::string> systemUserName(std::uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16 * 1024);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr || *found->pw_name == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

std::string userText(std::optional<std::uint32_t> uid) {
  return uid ? "user " + std::to_string(*uid) : std::string("flows of no known user");
}

}  // namespace

std::shared_ptr<PromptExchange> PromptExchange::create(FlowGate& gate, Options options) {
  return std::shared_ptr<PromptExchange>(new PromptExchange(gate, std::move(options)));
}

PromptExchange::PromptExchange(FlowGate& gate, Options options)
    : gate_(gate),
      clock_(options.clock),
      scheduler_(options.scheduler),
      log_("quillot.corvane.filter", "gate"),
      table_(options.maxPrompts, options.maxFlowsPerPrompt, options.maxFlowsPerProgram),
      clients_(options.clients),
      ownerUID_(std::move(options.ownerUID)),
      reservedPrompts_(options.reservedPrompts),
      otherUserPrompts_(options.otherUserPrompts),
      userName_(options.userName ? std::move(options.userName) : systemUserName) {
  if (!clock_) throw std::invalid_argument("The prompt exchange needs a clock.");
  if (!scheduler_) throw std::invalid_argument("The prompt exchange needs a scheduler.");
}

PromptExchange::~PromptExchange() {
  std::vector<Table::Entry> left;
  {
    std::lock_guard guard(lock_);
    left = table_.removeAll();
  }
  for (Table::Entry& entry : left) {
    resume(entry.flows, true);
    resume(entry.behind, true);
  }
}

PromptClientsPtr PromptExchange::clients() const { return clients_.lock(); }

std::optional<PromptShares> PromptExchange::currentShares() const {
  if (!ownerUID_) return std::nullopt;
  PromptShares shares;
  shares.reservedPlaces = reservedPrompts_;
  shares.otherPlaces = otherUserPrompts_;
  // The person at this computer first, then the system's own programs.
  if (const std::optional<std::uint32_t> owner = ownerUID_(); owner && *owner != 0) shares.reserved.push_back(*owner);
  shares.reserved.push_back(0);
  return shares;
}

std::optional<std::string> PromptExchange::userNameOf(std::uint32_t uid) {
  {
    std::lock_guard guard(namesLock_);
    if (const auto found = names_.find(uid); found != names_.end()) return found->second;
  }
  std::optional<std::string> name = userName_(uid);
  std::lock_guard guard(namesLock_);
  if (names_.size() >= 1024) names_.clear();
  names_.emplace(uid, name);
  return name;
}

bool PromptExchange::shareNoticeDue(std::optional<std::uint32_t> uid, const Date& now) {
  if (lastShareFullNotice_.size() >= 1024) lastShareFullNotice_.clear();
  const auto found = lastShareFullNotice_.find(uid);
  if (found != lastShareFullNotice_.end() &&
      now.sinceReference - found->second.sinceReference < tableFullNoticeInterval) {
    return false;
  }
  lastShareFullNotice_.insert_or_assign(uid, now);
  return true;
}

bool PromptExchange::isSnoozed(const FlowEvent& event) {
  const std::string key = Table::key(event);
  const Date now = clock_->now();
  std::lock_guard guard(lock_);
  snoozes_.pruneExpired(now);
  return snoozes_.isSnoozed(key, now);
}

AskOutcome PromptExchange::ask(HeldFlow&& flow, const FlowEvent& event) {
  HeldFlow held = std::move(flow);
  return place(held, event);
}

AskOutcome PromptExchange::place(HeldFlow& flow, const FlowEvent& event) {
  const std::string key = Table::key(event);
  const double timeout = boundedSeconds(gate_.settings().promptTimeout, FilterSettings{}.promptTimeout);
  const Date now = clock_->now();
  const PromptRequest request{Uuid::random(), event, now + timeout, event.uid,
                              event.uid ? userNameOf(*event.uid) : std::nullopt};
  const std::optional<PromptShares> shares = currentShares();

  PromptAddOutcome outcome;
  bool firstFullNotice = false;
  {
    std::lock_guard guard(lock_);
    if (shares) table_.setShares(shares);
    outcome = table_.add(std::move(flow), key, request);
    if (outcome == PromptAddOutcome::lineFull) {
      const std::string program = promptProgramKey(event);
      if (lastLineFullNotice_.size() >= 1024) lastLineFullNotice_.clear();
      const auto found = lastLineFullNotice_.find(program);
      firstFullNotice = found == lastLineFullNotice_.end() ||
                        now.sinceReference - found->second.sinceReference >= tableFullNoticeInterval;
      if (firstFullNotice) lastLineFullNotice_.insert_or_assign(program, now);
    }
    if (outcome == PromptAddOutcome::full &&
        (!lastTableFullNotice_ ||
         now.sinceReference - lastTableFullNotice_->sinceReference >= tableFullNoticeInterval)) {
      lastTableFullNotice_ = now;
      firstFullNotice = true;
    }
    if (outcome == PromptAddOutcome::shareFull) firstFullNotice = shareNoticeDue(request.uid, now);
  }

  switch (outcome) {
    case PromptAddOutcome::joined:
    case PromptAddOutcome::waiting: return AskOutcome::held;
    case PromptAddOutcome::lineFull:
      // Only this program's further questions: its user's other programs are still asked.
      if (firstFullNotice) {
        log_.info("prompt of " + escapedForLog(promptProgramKey(event)) + " holds its most flows (" +
                  std::to_string(table_.maxFlowsPerProgram()) +
                  "), blocking its further flows without asking (first: " + escapedForLog(key) + ")");
      } else {
        log_.debug("prompt of " + escapedForLog(promptProgramKey(event)) + " full, blocking " + escapedForLog(key) +
                   " without asking");
      }
      return AskOutcome::refused;
    case PromptAddOutcome::shareFull:
      // Only this user's new questions: every other user's share, the owner's above all, stays open.
      if (firstFullNotice) {
        log_.info("prompt share of " + userText(request.uid) +
                  " full, blocking its flows that would be asked without asking (first: " + escapedForLog(key) + ")");
      } else {
        log_.debug("prompt share of " + userText(request.uid) + " full, blocking " + escapedForLog(key) +
                   " without asking");
      }
      return AskOutcome::refused;
    case PromptAddOutcome::full:
      if (firstFullNotice) {
        log_.info("prompt table full, blocking flows that would be asked without asking (first: " + escapedForLog(key) +
                  ")");
      } else {
        log_.debug("prompt table full, blocking " + escapedForLog(key) + " without asking");
      }
      return AskOutcome::refused;
    case PromptAddOutcome::opened: break;
  }

  bool sent = false;
  if (PromptClientsPtr receivers = clients()) sent = receivers->sendPrompt(request);

  if (sent) {
    // Never cancelled: an answered prompt is simply no longer found when the timer fires.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeout));
    scheduler_->scheduleAfter(delay, [weak = weak_from_this(), request] {
      if (auto self = weak.lock()) self->promptTimedOut(request);
    });
    return AskOutcome::held;
  }

  // Withdraw the prompt nobody received. Flows that joined meanwhile are dropped here; the
  // opener goes back to the caller to deny.
  std::optional<Table::Entry> withdrawn;
  {
    std::lock_guard guard(lock_);
    withdrawn = table_.remove(request.id);
  }
  // Another path (blockAllPrompts) already took the prompt and dropped every flow of it, the
  // opener included; handing the opener back as well would answer it twice.
  if (!withdrawn) return AskOutcome::denied;
  std::vector<HeldFlow> joiners;
  for (std::size_t i = 1; i < withdrawn->flows.size(); ++i) joiners.push_back(std::move(withdrawn->flows[i]));
  resume(joiners, true);
  // Nobody could receive this prompt, nor the next.
  resume(withdrawn->behind, true);
  flow = std::move(withdrawn->flows.front());
  return AskOutcome::refused;
}

void PromptExchange::askAgain(std::vector<Table::Waiting>& line) {
  for (Table::Waiting& waiting : line) {
    if (!waiting.flow.resume) continue;
    Verdict verdict = isSnoozed(waiting.event) ? Verdict::deny : gate_.evaluate(waiting.event);
    if (verdict == Verdict::ask) {
      if (place(waiting.flow, waiting.event) != AskOutcome::refused) continue;
      verdict = Verdict::deny;
    }
    std::vector<HeldFlow> one;
    one.push_back(std::move(waiting.flow));
    resume(one, verdict == Verdict::deny);
  }
}

void PromptExchange::promptTimedOut(const PromptRequest& request) {
  std::optional<Table::Entry> entry;
  {
    std::lock_guard guard(lock_);
    entry = table_.remove(request.id);
  }
  if (!entry) return;

  const PromptClientsPtr receivers = clients();
  if (receivers && receivers->anyoneCanAnswer()) {
    const bool appAway = !receivers->anyAppClientRegistered();
    const double reAsk = boundedSeconds(gate_.settings().reAskInterval, FilterSettings{}.reAskInterval);
    const Date now = clock_->now();
    {
      std::lock_guard guard(lock_);
      snoozes_.set(entry->key, now + reAsk, appAway, now);
    }
    log_.info("prompt timed out for " + escapedForLog(entry->key) + ", blocking for " +
              std::to_string(static_cast<std::int64_t>(reAsk)) + "s then asking again");
  } else {
    log_.info("prompt for " + escapedForLog(entry->key) + " ended with nobody to answer it, blocked without a snooze");
  }
  resume(entry->flows, true);
  askAgain(entry->behind);
}

void PromptExchange::resolvePrompt(const Uuid& id, const PromptDecision& decision) {
  std::optional<Table::Entry> entry;
  {
    std::lock_guard guard(lock_);
    entry = table_.remove(id);
    if (!entry) return;
    snoozes_.lift(entry->key);
  }

  const FlowEvent& event = entry->request.event;
  const Date now = clock_->now();
  if (std::optional<Rule> rule = ruleFromPrompt(event, decision, now)) {
    if (decision.scope == RuleScope::forever) {
      if (auto saved = gate_.store().add(*rule); !saved) {
        log_.error("saving rule failed: " + saved.error().message);
      } else {
        gate_.noteVerdictsChanged();
      }
    } else {
      gate_.addSessionRule(std::move(*rule), now);
    }
    // Sent also after a failed save and for an until-restart rule, so clients re-read the rules.
    if (PromptClientsPtr receivers = clients()) receivers->sendRulesChanged(gate_.store().rules());
  }

  const bool drop = decision.verdict == Verdict::deny;
  resume(entry->flows, drop);

  // Unnamed programs cannot be told apart, so an answer for one settles no other.
  const bool named = event.app.signingIdentifier || !event.app.path.empty();
  if (decision.granularity == RuleGranularity::app && named) {
    std::vector<Table::Entry> settled;
    {
      std::lock_guard guard(lock_);
      settled = removePrompts(programMatcher(event.app));
    }
    // The answer was for every flow of the program, those waiting behind its prompts too.
    resume(entry->behind, drop);
    for (Table::Entry& other : settled) {
      resume(other.flows, drop);
      resume(other.behind, drop);
    }
    return;
  }
  askAgain(entry->behind);
}

std::vector<PromptExchange::Table::Entry> PromptExchange::removePrompts(const AppMatcher& matcher) {
  std::vector<Table::Entry> removed = table_.removeAll(matcher);
  for (const Table::Entry& entry : removed) snoozes_.lift(entry.key);
  return removed;
}

void PromptExchange::blockAllPrompts() {
  std::vector<Table::Entry> removed;
  {
    std::lock_guard guard(lock_);
    removed = table_.removeAll();
  }
  if (removed.empty()) return;
  log_.info("no client can answer prompts, " + std::to_string(removed.size()) +
            " waiting prompts blocked without a snooze");
  for (Table::Entry& entry : removed) {
    resume(entry.flows, true);
    resume(entry.behind, true);
  }
}

std::vector<PromptRequest> PromptExchange::pendingPrompts() {
  std::lock_guard guard(lock_);
  snoozes_.clearAppAway();
  return table_.requests();
}

std::size_t PromptExchange::openPromptCount() const {
  std::lock_guard guard(lock_);
  return table_.count();
}

std::size_t PromptExchange::heldFlowCount() const {
  std::lock_guard guard(lock_);
  return table_.heldFlows();
}

void PromptExchange::resume(std::vector<Table::Waiting>& line, bool drop) const {
  std::vector<HeldFlow> flows;
  flows.reserve(line.size());
  for (Table::Waiting& waiting : line) flows.push_back(std::move(waiting.flow));
  resume(flows, drop);
}

void PromptExchange::resume(std::vector<HeldFlow>& flows, bool drop) const {
  const Verdict verdict = drop ? Verdict::deny : Verdict::allow;
  for (HeldFlow& flow : flows) {
    if (!flow.resume) continue;
    // One failing resume must not keep the flows after it paused.
    try {
      flow.resume(verdict);
    } catch (const std::exception& error) {
      log_.error(std::string("resuming a held flow failed: ") + error.what());
    } catch (...) {
      log_.error("resuming a held flow failed");
    }
  }
}

}  // namespace corvane
