#include "corvane/app/shell/DemoConsole.hpp"

#include <chrono>

#include "corvane/platform/Log.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

std::string endpointText(const RemoteEndpoint& remote) {
  std::string host = remote.hostname ? *remote.hostname : remote.address;
  if (!remote.hostname && host.find(':') != std::string::npos) host = "[" + host + "]";
  return escapedForLog(host) + ":" + std::to_string(remote.port);
}

}  // namespace

std::string DemoConsole::flowLine(const FlowEvent& flow, const DesktopEntryIndex* entries) {
  return "flow " + iso8601Text(flow.date) + " " + std::string(text(flow.verdict)) + " " +
         escapedForLog(displayNameFromPath(flow.app, entries)) + " " + endpointText(flow.remote) + " " +
         std::string(transportWord(flow.transport));
}

std::string DemoConsole::promptLine(const PromptRequest& request, const DesktopEntryIndex* entries) {
  const FlowEvent& flow = request.event;
  return "prompt " + request.id.text() + " " + escapedForLog(displayNameFromPath(flow.app, entries)) + " " +
         endpointText(flow.remote) + " " + std::string(transportWord(flow.transport)) + " until " +
         iso8601Text(request.deadline);
}

std::string DemoConsole::answerLine(const Uuid& id, const PromptDecision& decision) {
  return "answer " + id.text() + " " + std::string(text(decision.verdict)) + " " + std::string(text(decision.scope)) +
         " " + std::string(text(decision.granularity));
}

std::string DemoConsole::withdrawnLine(const Uuid& id) { return "withdrawn " + id.text(); }

std::string DemoConsole::ruleLine(const Rule& rule) {
  std::string line = "rule " + escapedForLog(summaryLine(rule));
  if (!rule.enabled) line += " (disabled)";
  return line;
}

std::string DemoConsole::removedRuleLine(const Rule& rule) {
  std::string line = "rule removed " + escapedForLog(summaryLine(rule));
  if (!rule.enabled) line += " (disabled)";
  return line;
}

DemoConsole::DemoConsole(ConnectionLog* log, PromptCenter* prompts, RulesState* rules, SchedulerPtr mainThread,
                         std::mt19937_64 generator, Writer write,
                         std::shared_ptr<const DesktopEntryIndex> programEntries, Answering answering)
    : prompts_(prompts),
      rules_(rules),
      mainThread_(std::move(mainThread)),
      generator_(std::move(generator)),
      write_(std::move(write)),
      programEntries_(std::move(programEntries)),
      whoAnswers_(answering),
      self_(std::make_shared<DemoConsole*>(this)) {
  if (log) {
    QObject::connect(log, &ConnectionLog::eventAppended, &context_,
                     [this](const FlowEvent& flow) { write_(flowLine(flow, programEntries_.get())); });
  }
  if (prompts) QObject::connect(prompts, &PromptCenter::pendingChanged, &context_, [this] { pendingChanged(); });
  if (rules) QObject::connect(rules, &RulesState::rulesChanged, &context_, [this] { rulesChanged(); });
  // What the parts already hold when the console comes: the flows oldest first, then the rules
  // and the waiting prompts.
  if (log) {
    for (auto flow = log->events().rbegin(); flow != log->events().rend(); ++flow)
      write_(flowLine(*flow, programEntries_.get()));
  }
  rulesChanged();
  pendingChanged();
}

DemoConsole::~DemoConsole() {
  for (const Scheduler::TimerId id : timers_) mainThread_->cancel(id);
}

void DemoConsole::pendingChanged() {
  if (!prompts_) return;
  std::set<Uuid> now;
  for (const PromptRequest& request : prompts_->pending()) {
    now.insert(request.id);
    if (pending_.contains(request.id)) continue;
    write_(promptLine(request, programEntries_.get()));
    if (whoAnswers_ == Answering::demoUser) answerLater(request.id);
  }
  for (const Uuid& id : pending_) {
    if (now.contains(id)) continue;
    if (!answering_.erase(id)) write_(withdrawnLine(id));
  }
  pending_ = std::move(now);
}

void DemoConsole::rulesChanged() {
  if (!rules_) return;
  std::map<Uuid, Rule> now;
  for (const Rule& rule : rules_->rules()) {
    const auto seen = rulesSeen_.find(rule.id);
    if (seen == rulesSeen_.end() || !(seen->second == rule)) write_(ruleLine(rule));
    if (seen != rulesSeen_.end()) rulesSeen_.erase(seen);
    now.insert_or_assign(rule.id, rule);
  }
  for (const auto& [id, rule] : rulesSeen_) write_(removedRuleLine(rule));
  rulesSeen_ = std::move(now);
}

void DemoConsole::answerLater(const Uuid& id) {
  const double thought = std::uniform_real_distribution<double>(shortestThought, longestThought)(generator_);
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(thought));
  auto timer = std::make_shared<Scheduler::TimerId>(0);
  *timer = mainThread_->scheduleAfter(delay, [weak = std::weak_ptr<DemoConsole*>(self_), id, timer] {
    const auto self = weak.lock();
    if (!self) return;
    DemoConsole& console = **self;
    console.timers_.erase(*timer);
    if (!console.prompts_ || !console.prompts_->isPending(id)) return;
    std::uniform_int_distribution<int> pick(0, 2);
    PromptDecision decision;
    decision.verdict = pick(console.generator_) == 0 ? Verdict::deny : Verdict::allow;
    decision.scope = allRuleScopes[static_cast<std::size_t>(pick(console.generator_))];
    decision.granularity = allRuleGranularities[static_cast<std::size_t>(pick(console.generator_))];
    console.answering_.insert(id);
    console.write_(answerLine(id, decision));
    console.prompts_->resolve(id, decision);
  });
  timers_.insert(*timer);
}

}  // namespace corvane
