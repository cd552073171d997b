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

ComposerStore::ComposerStore(ComposerStorage storage, ComposerSecretStorePtr secrets, QObject* parent)
    : QObject(parent), storage_(std::move(storage)), secrets_(std::move(secrets)) {}

ComposerSecretStore& ComposerStore::secretStore() {
  if (!secrets_) secrets_ = userSecretStore(storage_.folder() / "secrets");
  return *secrets_;
}

void ComposerStore::setDraft(ComposerRequest request, std::optional<Uuid> sourceID) {
  draft_ = std::move(request);
  draftSourceID_ = sourceID;
  Q_EMIT draftChanged();
}

void ComposerStore::saveDraft(std::optional<Uuid> collectionID, std::optional<Uuid> folderID) {
  loadIfNeeded();
  bool replaced = false;
  if (draftSourceID_) {
    for (ComposerCollection& collection : collections_) {
      const auto all = collection.allRequests();
      if (std::any_of(all.begin(), all.end(), [&](const ComposerRequest& r) { return r.id == *draftSourceID_; })) {
        collection.replace(draft_);
        replaced = true;
        break;
      }
    }
  }
  if (!replaced) {
    if (collections_.empty()) {
      ComposerCollection first;
      first.name = "My requests";
      collections_.push_back(std::move(first));
    }
    auto target = std::find_if(collections_.begin(), collections_.end(),
                               [&](const ComposerCollection& c) { return collectionID && c.id == *collectionID; });
    if (target == collections_.end()) target = collections_.begin();
    auto folder = std::find_if(target->folders.begin(), target->folders.end(),
                               [&](const ComposerFolder& f) { return folderID && f.id == *folderID; });
    (folder == target->folders.end() ? target->requests : folder->requests).push_back(draft_);
    draftSourceID_ = draft_.id;
    Q_EMIT draftChanged();
  }
  Q_EMIT collectionsChanged();
  // The draft's pending secret, and any a saved request names that the keyring refused before, go
  // to the keyring now; a never-saved draft's stays in memory.
  std::set<std::string> saved;
  for (const ComposerCollection& collection : collections_) {
    for (const ComposerRequest& request : collection.allRequests()) saved.insert(request.auth.secretRef);
  }
  const auto pending = pendingSecrets_;
  for (const auto& [ref, value] : pending) {
    if (saved.contains(ref)) keepSecret(ref, value);
  }
  saveCollections();
}

bool ComposerStore::keepSecret(const std::string& ref, const std::string& value) {
  if (auto kept = secretStore().setSecret(value, ref); !kept) {
    pendingSecrets_[ref] = value;
    setLastError("Corvane could not keep the secret in your keyring: " + kept.error());
    return false;
  }
  pendingSecrets_.erase(ref);
  secretCache_[ref] = value;
  return true;
}

std::string ComposerStore::secret(const std::string& ref) {
  if (const auto pending = pendingSecrets_.find(ref); pending != pendingSecrets_.end()) return pending->second;
  if (const auto known = secretCache_.find(ref); known != secretCache_.end()) return known->second;
  std::string value = secretStore().secret(ref).value_or("");
  secretCache_[ref] = value;
  return value;
}

void ComposerStore::setSecret(const std::string& value, const std::string& ref) {
  if (!draftSourceID_ && ref == draft_.auth.secretRef) {
    pendingSecrets_[ref] = value;
    return;
  }
  keepSecret(ref, value);
}

void ComposerStore::deleteRequest(const Uuid& id) {
  loadIfNeeded();
  std::set<std::string> refs;
  for (ComposerCollection& collection : collections_) {
    for (const ComposerRequest& request : collection.allRequests()) {
      if (request.id == id) refs.insert(request.auth.secretRef);
    }
    collection.removeRequest(id);
  }
  if (refs.empty()) return;
  Q_EMIT collectionsChanged();
  saveCollections();
  releaseUnnamedSecrets(std::move(refs));
}

void ComposerStore::deleteCollection(const Uuid& id) {
  loadIfNeeded();
  const auto found =
      std::find_if(collections_.begin(), collections_.end(), [&](const ComposerCollection& c) { return c.id == id; });
  if (found == collections_.end()) return;
  std::set<std::string> refs;
  for (const ComposerRequest& request : found->allRequests()) refs.insert(request.auth.secretRef);
  collections_.erase(found);
  Q_EMIT collectionsChanged();
  saveCollections();
  releaseUnnamedSecrets(std::move(refs));
}

void ComposerStore::releaseUnnamedSecrets(std::set<std::string> refs) {
  // Collections imported again share references, and the history and the draft may still send them.
  refs.erase(draft_.auth.secretRef);
  for (const ComposerCollection& collection : collections_) {
    for (const ComposerRequest& request : collection.allRequests()) refs.erase(request.auth.secretRef);
  }
  for (const ComposerHistoryEntry& entry : history_) refs.erase(entry.request.auth.secretRef);
  for (const std::string& ref : refs) {
    pendingSecrets_.erase(ref);
    secretCache_.erase(ref);
    if (auto removed = secretStore().setSecret(std::nullopt, ref); !removed) {
      setLastError("Corvane could not remove the secret from your keyring: " + removed.error());
    }
  }
}

void ComposerStore::saveCollections() {
  save(File::collections, json::writeRecords(collections_, json::DateForm::iso8601));
}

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
  std::set<std::string> dropped;
  while (history_.size() > historyLimit) {
    dropped.insert(history_.back().request.auth.secretRef);
    history_.pop_back();
  }
  Q_EMIT historyChanged();
  if (!loaded_) return;
  saveHistory();
  if (auto written = storage_.writeHistoryOutcome(stored, entry.id); !written) {
    setLastError("Could not save the history entry: " + written.error());
  }
  std::set<Uuid> keeping;
  for (const ComposerHistoryEntry& kept : history_) keeping.insert(kept.id);
  storage_.pruneHistory(keeping);
  if (!dropped.empty()) releaseUnnamedSecrets(std::move(dropped));
}

std::optional<ComposerRunOutcome> ComposerStore::historyOutcome(const Uuid& id) const {
  return storage_.readHistoryOutcome(id);
}

void ComposerStore::clearHistory() {
  loadIfNeeded();
  const bool changed = !history_.empty();
  std::set<std::string> refs;
  for (const ComposerHistoryEntry& entry : history_) refs.insert(entry.request.auth.secretRef);
  history_.clear();
  if (changed) Q_EMIT historyChanged();
  saveHistory();
  storage_.pruneHistory({});
  releaseUnnamedSecrets(std::move(refs));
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
