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
  Q_EMIT environmentsChanged();
  Q_EMIT flowsChanged();
  setEnvironmentID(active);
}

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
