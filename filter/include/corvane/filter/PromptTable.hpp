#pragma once
// The open prompts of the filter: the request that went out to the clients and the paused flows
// waiting for its answer. A flow that asks the same question as an open prompt joins it instead
// of raising another. Both limits are hard: a full table refuses, and the caller denies the flow
// without asking, so a flood of new connections cannot pile up held flows.
//
// Not synchronised: the owner (FlowGate) holds its lock around every call, and resumes the flows
// handed back by a removal only after releasing it. The table never resumes a flow itself.

#include <cstdint>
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
// with no escaping or case folding. It decides which flows share a prompt and what a snooze
// covers.
std::string promptKey(const FlowEvent& event);

enum class PromptAddOutcome : std::uint8_t {
  joined,  // the flow waits on the open prompt of its key; the request given was discarded
  opened,  // a new prompt holds the request; the caller must send it
  full,    // nothing changed; the flow must not be asked
};

// `Flow` is the handle of a paused flow; the table keeps it until the entry is removed.
template <class Flow>
class PromptTable {
 public:
  struct Entry {
    PromptRequest request;
    std::string key;
    std::vector<Flow> flows;  // the opener first, then the flows that joined, in order
  };

  static constexpr std::int64_t defaultMaxPrompts = 256;
  static constexpr std::int64_t defaultMaxFlowsPerPrompt = 64;

  explicit PromptTable(std::int64_t maxPrompts = defaultMaxPrompts,
                       std::int64_t maxFlowsPerPrompt = defaultMaxFlowsPerPrompt)
      : maxPrompts_(maxPrompts), maxFlowsPerPrompt_(maxFlowsPerPrompt) {}

  static std::string key(const FlowEvent& event) { return promptKey(event); }

  std::int64_t maxPrompts() const { return maxPrompts_; }
  std::int64_t maxFlowsPerPrompt() const { return maxFlowsPerPrompt_; }
  std::size_t count() const { return entries_.size(); }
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

  // The flow is taken (moved from) only when the outcome is joined or opened; after full the
  // caller still holds it, to deny it.
  template <class F>
  PromptAddOutcome add(F&& flow, const std::string& key, PromptRequest request) {
    if (auto mapped = idByKey_.find(key); mapped != idByKey_.end()) {
      if (auto open = entries_.find(mapped->second); open != entries_.end()) {
        if (static_cast<std::int64_t>(open->second.flows.size()) >= maxFlowsPerPrompt_) return PromptAddOutcome::full;
        open->second.flows.push_back(std::forward<F>(flow));
        return PromptAddOutcome::joined;
      }
    }
    if (static_cast<std::int64_t>(entries_.size()) >= maxPrompts_ || maxFlowsPerPrompt_ < 1) {
      return PromptAddOutcome::full;
    }
    // A request whose id is already open would overwrite that prompt and strand its flows.
    if (entries_.contains(request.id)) return PromptAddOutcome::full;
    const Uuid id = request.id;
    Entry entry{std::move(request), key, {}};
    entry.flows.push_back(std::forward<F>(flow));
    entries_.emplace(id, std::move(entry));
    idByKey_.insert_or_assign(key, id);
    return PromptAddOutcome::opened;
  }

  // The removed entry, whose flows the caller must resume; nothing when no prompt has the id.
  std::optional<Entry> remove(const Uuid& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    Entry removed = std::move(it->second);
    entries_.erase(it);
    // A mapping to a newer prompt of the same key stays.
    if (auto mapped = idByKey_.find(removed.key); mapped != idByKey_.end() && mapped->second == id) {
      idByKey_.erase(mapped);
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

  // The request of every open prompt, for re-sending to a client that registers.
  std::vector<PromptRequest> requests() const {
    std::vector<PromptRequest> out;
    out.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) out.push_back(entry.request);
    return out;
  }

 private:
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
  std::unordered_map<Uuid, Entry> entries_;
  std::unordered_map<std::string, Uuid> idByKey_;
};

}  // namespace corvane
