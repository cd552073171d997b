#include "corvane/app/composer/ComposerStore.hpp"

#include <algorithm>
#include <type_traits>

namespace corvane {
namespace {

using File = ComposerStorage::File;

// The records of one file; a file whose records do not decode is set aside and gives nothing.
template <class T, class Decode>
auto read(const ComposerStorage& storage, File file, Decode decode) -> std::optional<T> {
  const std::optional<json::Value> data = storage.load(file);
  if (!data) return std::nullopt;
  auto value = decode(*data);
  if (!value) {
    storage.setAside(file, value.error().message);
    return std::nullopt;
  }
  return std::move(*value);
}

}  // namespace

ComposerStore::ComposerStore(ComposerStorage storage, QObject* parent)
    : QObject(parent), storage_(std::move(storage)) {}

void ComposerStore::loadIfNeeded() {
  if (loaded_) return;
  // Marked first, so the state saved below is written.
  loaded_ = true;
  const auto list = []<class T>(std::type_identity<T>) {
    return [](const json::Value& data) { return json::listFrom<T>(data, json::DateForm::iso8601); };
  };
  auto collections = read<std::vector<ComposerCollection>>(storage_, File::collections,
                                                           list(std::type_identity<ComposerCollection>{}));
  if (collections) collections_ = std::move(*collections);
  if (collections_.empty()) {
    ComposerCollection first;
    first.name = "My requests";
    collections_.push_back(std::move(first));
  }
  auto history = read<std::vector<ComposerHistoryEntry>>(storage_, File::history,
                                                         list(std::type_identity<ComposerHistoryEntry>{}));
  if (history) history_ = std::move(*history);
  if (history_.size() > historyLimit) history_.resize(historyLimit);
  auto environments = read<std::vector<ComposerEnvironment>>(storage_, File::environments,
                                                             list(std::type_identity<ComposerEnvironment>{}));
  // The defaults live in memory only until an environment is edited.
  environments_ = environments ? std::move(*environments) : ComposerEnvironment::defaults();
  auto flows = read<std::vector<ComposerFlow>>(storage_, File::flows, list(std::type_identity<ComposerFlow>{}));
  if (flows) flows_ = std::move(*flows);
  const std::optional<ComposerState> state = read<ComposerState>(storage_, File::state, [](const json::Value& data) {
    return json::from<ComposerState>(data, json::DateForm::iso8601);
  });
  if (state) saved_ = state->saved;
  std::optional<Uuid> active;
  if (state && state->environmentID &&
      std::any_of(environments_.begin(), environments_.end(),
                  [&](const ComposerEnvironment& e) { return e.id == *state->environmentID; })) {
    active = state->environmentID;
  } else if (!environments_.empty()) {
    active = environments_.front().id;
  }
  Q_EMIT loadedChanged();
  Q_EMIT collectionsChanged();
  Q_EMIT historyChanged();
  Q_EMIT environmentsChanged();
  Q_EMIT flowsChanged();
  setEnvironmentID(active);
}

void ComposerStore::addHistory(const ComposerRequest& request, const ComposerRunOutcome& outcome,
                               const std::optional<std::string>& secret) {
  // The list names the URL as the history folder keeps it, so no secret of the query stands in it.
  const ComposerRunOutcome stored = ComposerStorage::redactedOutcome(outcome, request, secret);
  ComposerHistoryEntry entry;
  entry.id = Uuid::random();
  entry.date = storage_.clock() ? storage_.clock()->now() : Date::now();
  entry.request = request;
  entry.resolvedURL = stored.prepared ? stored.prepared->url : request.url;
  if (outcome.response) {
    entry.status = outcome.response->status;
    entry.duration = outcome.response->timing.total;
  }
  entry.error = outcome.error;
  history_.insert(history_.begin(), entry);
  if (history_.size() > historyLimit) history_.resize(historyLimit);
  Q_EMIT historyChanged();
  if (!loaded_) return;
  saveHistory();
  if (auto written = storage_.writeHistoryOutcome(stored, entry.id); !written) {
    setLastError("Could not save the history entry: " + written.error());
  }
  std::set<Uuid> keeping;
  for (const ComposerHistoryEntry& kept : history_) keeping.insert(kept.id);
  storage_.pruneHistory(keeping);
}

std::optional<ComposerRunOutcome> ComposerStore::historyOutcome(const Uuid& id) const {
  return storage_.readHistoryOutcome(id);
}

void ComposerStore::clearHistory() {
  loadIfNeeded();
  const bool changed = !history_.empty();
  history_.clear();
  if (changed) Q_EMIT historyChanged();
  saveHistory();
  storage_.pruneHistory({});
}

void ComposerStore::saveHistory() { save(File::history, json::writeRecords(history_, json::DateForm::iso8601)); }

void ComposerStore::setEnvironmentID(std::optional<Uuid> id) {
  const bool changed = id != environmentID_;
  environmentID_ = id;
  if (changed) Q_EMIT environmentIDChanged();
  if (loaded_) saveState();
}

void ComposerStore::setSelectedFlowID(std::optional<Uuid> id) {
  if (id == selectedFlowID_) return;
  selectedFlowID_ = id;
  Q_EMIT selectedFlowIDChanged();
}

const ComposerFlow* ComposerStore::selectedFlow() const {
  if (!selectedFlowID_) return nullptr;
  const auto found = std::find_if(flows_.begin(), flows_.end(),
                                  [this](const ComposerFlow& flow) { return flow.id == *selectedFlowID_; });
  return found == flows_.end() ? nullptr : &*found;
}

void ComposerStore::newFlow(const std::string& name) {
  loadIfNeeded();
  ComposerFlow flow;
  flow.id = Uuid::random();
  flow.name = name;
  flow.environmentID = environmentID_;
  flows_.push_back(flow);
  Q_EMIT flowsChanged();
  setSelectedFlowID(flow.id);
  save(File::flows, json::writeRecords(flows_, json::DateForm::iso8601));
}

void ComposerStore::setDraftKind(ComposerRequestKind kind) {
  if (kind == draftKind_) return;
  draftKind_ = kind;
  Q_EMIT draftChanged();
}

void ComposerStore::setLastError(std::optional<std::string> error) {
  if (error == lastError_) return;
  lastError_ = std::move(error);
  Q_EMIT lastErrorChanged();
}

void ComposerStore::saveState() {
  save(File::state, json::to(ComposerState{environmentID_, saved_}, json::DateForm::iso8601));
}

void ComposerStore::save(File file, const json::Value& data) {
  if (auto saved = storage_.save(file, data); !saved) {
    setLastError("Could not save " + std::string(ComposerStorage::fileName(file)) + ": " + saved.error());
  }
}

}  // namespace corvane
