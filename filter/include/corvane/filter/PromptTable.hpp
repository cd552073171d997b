#pragma once
// The open prompts of the filter: the request that went out to the clients and the paused flows
// waiting for its answer. A flow that asks the same question as an open prompt joins it instead
// of raising another; a flow of a program (of one user) that has a prompt open about another
// question waits behind that prompt, so one program holds one place of its user's share however
// many questions its flows ask, and its user's other programs are still asked. The limits are
// hard: a full table, a full prompt or a program's full line refuses, and the caller denies the
// flow without asking, so a flood of new connections cannot pile up held flows.
//
// Not synchronised: the owner (FlowGate) holds its lock around every call, and resumes the flows
// handed back by a removal only after releasing it. The table never resumes a flow itself.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

// The question a flow asks, as one text: the program (signing identifier "|" team, or the path
// of an unsigned program), the host (host name, else address) and the remote port, joined by "|"
// with no escaping or case folding, then "|uid N" when the flow's user is known. It decides which
// flows share a prompt and what a snooze covers: one user's flows never join, nor snooze,
// another user's question.
std::string promptKey(const FlowEvent& event);
// The program part of the same text (no host, no port), with its "|uid N": the flows that wait
// behind one another's prompt.
std::string promptProgramKey(const FlowEvent& event);

enum class PromptAddOutcome : std::uint8_t {
  joined,     // the flow waits on the open prompt of its key; the request given was discarded
  waiting,    // the flow waits behind the open prompt of its program; the request given was discarded
  opened,     // a new prompt holds the request; the caller must send it
  full,       // nothing changed; the flow must not be asked
  shareFull,  // nothing changed: the asking user holds its whole share; the flow must not be asked
  lineFull,   // nothing changed: the program's prompt holds its most flows; the flow must not be asked
};

// Each user's share of the table, by the uid of the request (PromptRequest::uid; a request of no
// known user counts as one more user). The reserved uids (the owner and root) each hold
// `reservedPlaces` that no other uid ever takes; every other uid holds at most `otherPlaces` out of
// what the reserved shares leave. The order of `reserved` is the order their prompts are listed
// in, before every other user's.
struct PromptShares {
  std::vector<std::uint32_t> reserved;
  std::int64_t reservedPlaces = 96;
  std::int64_t otherPlaces = 16;
};

// `Flow` is the handle of a paused flow; the table keeps it until the entry is removed.
template <class Flow>
class PromptTable {
 public:
  // A flow of the prompt's program that asks another question, with the event it asks about: once
  // the prompt ends it is judged again (the answer may have made a rule for it) or asked.
  struct Waiting {
    Flow flow;
    FlowEvent event;
  };
  struct Entry {
    PromptRequest request;
    std::string key;
    std::vector<Flow> flows;      // the opener first, then the flows that joined, in order
    std::vector<Waiting> behind;  // the program's other questions, in the order they came
    std::uint64_t sequence = 0;   // the order prompts were opened in
  };

  static constexpr std::int64_t defaultMaxPrompts = 256;
  static constexpr std::int64_t defaultMaxFlowsPerPrompt = 64;
  // The flows a program's open prompt holds with those waiting behind it.
  static constexpr std::int64_t defaultMaxFlowsPerProgram = 256;

  explicit PromptTable(std::int64_t maxPrompts = defaultMaxPrompts,
                       std::int64_t maxFlowsPerPrompt = defaultMaxFlowsPerPrompt,
                       std::int64_t maxFlowsPerProgram = defaultMaxFlowsPerProgram)
      : maxPrompts_(maxPrompts), maxFlowsPerPrompt_(maxFlowsPerPrompt), maxFlowsPerProgram_(maxFlowsPerProgram) {}

  static std::string key(const FlowEvent& event) { return promptKey(event); }

  // Without shares (the default) the whole table is everyone's, first come first served.
  void setShares(std::optional<PromptShares> shares) { shares_ = std::move(shares); }
  const std::optional<PromptShares>& shares() const { return shares_; }
  // The prompts the uid's requests hold (none: the requests of no known user).
  std::int64_t held(std::optional<std::uint32_t> uid) const {
    const auto found = held_.find(uid);
    return found == held_.end() ? 0 : found->second;
  }

  std::int64_t maxPrompts() const { return maxPrompts_; }
  std::int64_t maxFlowsPerPrompt() const { return maxFlowsPerPrompt_; }
  std::int64_t maxFlowsPerProgram() const { return maxFlowsPerProgram_; }
  std::size_t count() const { return entries_.size(); }
  // Every flow held: those on the open prompts and those waiting behind them.
  std::size_t heldFlows() const {
    std::size_t flows = 0;
    for (const auto& [id, entry] : entries_) flows += entry.flows.size() + entry.behind.size();
    return flows;
  }
  bool isEmpty() const { return entries_.empty(); }

  // The open entry, if any (for the prompt exchange and tests).
  const Entry* entry(const Uuid& id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // The open prompt a key would join, if any.
  std::optional<Uuid> openPrompt(const std::string& key) const {
    auto it = idByKey_.find(key);
    if (it == idByKey_.end() || !entries_.contains(it->second)) return std::nullopt;
    return it->second;
  }

  // The flow is taken (moved from) only when the outcome is joined, waiting or opened; after the
  // others the caller still holds it, to deny it.
  template <class F>
  PromptAddOutcome add(F&& flow, const std::string& key, PromptRequest request) {
    if (auto mapped = idByKey_.find(key); mapped != idByKey_.end()) {
      if (auto open = entries_.find(mapped->second); open != entries_.end()) {
        if (static_cast<std::int64_t>(open->second.flows.size()) >= maxFlowsPerPrompt_) return PromptAddOutcome::full;
        open->second.flows.push_back(std::forward<F>(flow));
        return PromptAddOutcome::joined;
      }
    }
    const std::string program = promptProgramKey(request.event);
    if (auto mapped = idByProgram_.find(program); mapped != idByProgram_.end()) {
      if (auto open = entries_.find(mapped->second); open != entries_.end()) {
        Entry& front = open->second;
        if (static_cast<std::int64_t>(front.flows.size() + front.behind.size()) >= maxFlowsPerProgram_) {
          return PromptAddOutcome::lineFull;
        }
        front.behind.push_back(Waiting{std::forward<F>(flow), std::move(request.event)});
        return PromptAddOutcome::waiting;
      }
    }
    if (static_cast<std::int64_t>(entries_.size()) >= maxPrompts_ || maxFlowsPerPrompt_ < 1) {
      return PromptAddOutcome::full;
    }
    // A request whose id is already open would overwrite that prompt and strand its flows.
    if (entries_.contains(request.id)) return PromptAddOutcome::full;
    if (!hasPlaceFor(request.uid)) return PromptAddOutcome::shareFull;
    const Uuid id = request.id;
    ++held_[request.uid];
    Entry entry{std::move(request), key, {}, {}, ++sequence_};
    entry.flows.push_back(std::forward<F>(flow));
    entries_.emplace(id, std::move(entry));
    idByKey_.insert_or_assign(key, id);
    idByProgram_.insert_or_assign(program, id);
    return PromptAddOutcome::opened;
  }

  // The removed entry, whose flows the caller must resume; nothing when no prompt has the id.
  std::optional<Entry> remove(const Uuid& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    Entry removed = std::move(it->second);
    entries_.erase(it);
    if (auto count = held_.find(removed.request.uid); count != held_.end() && --count->second <= 0) held_.erase(count);
    // A mapping to a newer prompt of the same key stays.
    if (auto mapped = idByKey_.find(removed.key); mapped != idByKey_.end() && mapped->second == id) {
      idByKey_.erase(mapped);
    }
    if (auto mapped = idByProgram_.find(promptProgramKey(removed.request.event));
        mapped != idByProgram_.end() && mapped->second == id) {
      idByProgram_.erase(mapped);
    }
    return removed;
  }

  // Removes and returns every entry whose requesting program the matcher accepts.
  std::vector<Entry> removeAll(const AppMatcher& matcher) {
    std::vector<Uuid> chosen;
    for (const auto& [id, entry] : entries_) {
      if (matcher.matches(entry.request.event.app)) chosen.push_back(id);
    }
    return removeEach(chosen);
  }

  std::vector<Entry> removeAll() {
    std::vector<Uuid> chosen;
    chosen.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) chosen.push_back(id);
    return removeEach(chosen);
  }

  // The request of every open prompt, for re-sending to a client that registers: the reserved
  // uids' in their order, then every other user's, each in the order they were opened, so that
  // another user's backlog never stands before the owner's.
  std::vector<PromptRequest> requests() const {
    std::vector<const Entry*> open;
    open.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) open.push_back(&entry);
    std::sort(open.begin(), open.end(), [&](const Entry* a, const Entry* b) {
      const std::size_t rankA = rank(a->request.uid), rankB = rank(b->request.uid);
      return rankA != rankB ? rankA < rankB : a->sequence < b->sequence;
    });
    std::vector<PromptRequest> out;
    out.reserve(open.size());
    for (const Entry* entry : open) out.push_back(entry->request);
    return out;
  }

 private:
  bool isReserved(std::optional<std::uint32_t> uid) const {
    return uid && shares_ &&
           std::find(shares_->reserved.begin(), shares_->reserved.end(), *uid) != shares_->reserved.end();
  }
  std::size_t rank(std::optional<std::uint32_t> uid) const {
    if (!shares_ || !uid) return shares_ ? shares_->reserved.size() : 0;
    const auto found = std::find(shares_->reserved.begin(), shares_->reserved.end(), *uid);
    return static_cast<std::size_t>(found - shares_->reserved.begin());
  }
  bool hasPlaceFor(std::optional<std::uint32_t> uid) const {
    if (!shares_) return true;
    if (isReserved(uid)) return held(uid) < shares_->reservedPlaces;
    std::int64_t others = 0;
    for (const auto& [account, count] : held_) {
      if (!isReserved(account)) others += count;
    }
    const std::int64_t pool =
        maxPrompts_ - shares_->reservedPlaces * static_cast<std::int64_t>(shares_->reserved.size());
    return held(uid) < shares_->otherPlaces && others < pool;
  }

  std::vector<Entry> removeEach(const std::vector<Uuid>& ids) {
    std::vector<Entry> out;
    out.reserve(ids.size());
    for (const Uuid& id : ids) {
      if (std::optional<Entry> removed = remove(id)) out.push_back(std::move(*removed));
    }
    return out;
  }

  std::int64_t maxPrompts_;
  std::int64_t maxFlowsPerPrompt_;
  std::int64_t maxFlowsPerProgram_;
  std::optional<PromptShares> shares_;
  std::unordered_map<Uuid, Entry> entries_;
  std::unordered_map<std::string, Uuid> idByKey_;
  std::unordered_map<std::string, Uuid> idByProgram_;
  std::map<std::optional<std::uint32_t>, std::int64_t> held_;
  std::uint64_t sequence_ = 0;
};

}  // namespace corvane
