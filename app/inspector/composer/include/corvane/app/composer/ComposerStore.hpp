#pragma once
// The one Composer store of the process, on the main thread: the collections, the environments
// with the active one, the flows with the selected one, the history of sends (newest first, at most
// 100, each with its redacted outcome in the history folder), the draft's kind, and the last error
// a Composer file met. The
// files are read once, by the first loadIfNeeded (or newFlow); every change of the active
// environment writes "state.json" and every new flow "flows.json". A failed save keeps the change
// in memory and says so in lastError ("Could not save flows.json: ..."), which the Composer and
// Flows tabs show until the user dismisses it. Signals fire only on a real change.

#include <QObject>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/composer/ComposerRecords.hpp"
#include "corvane/app/composer/ComposerRunOutcome.hpp"
#include "corvane/app/composer/ComposerSecretStore.hpp"
#include "corvane/app/composer/ComposerStorage.hpp"

namespace corvane {

class ComposerStore : public QObject {
  Q_OBJECT

 public:
  // Without a secret store of its own, the user's is opened at the first secret (the keyring, or
  // files in "secrets" of the Composer folder on a session without one).
  explicit ComposerStore(ComposerStorage storage, ComposerSecretStorePtr secrets = nullptr, QObject* parent = nullptr);

  bool isLoaded() const { return loaded_; }
  // The first call reads the files; every later call does nothing.
  void loadIfNeeded();

  // "My requests" in memory when none was stored, written by the first collection change.
  const std::vector<ComposerCollection>& collections() const { return collections_; }

  static constexpr std::size_t historyLimit = 100;
  const std::vector<ComposerHistoryEntry>& history() const { return history_; }
  // A finished send of `request` (variables unresolved) becomes the newest history entry; the
  // oldest beyond historyLimit go with their outcome files. `secret` is the request's, masked
  // wherever it would stand in the stored outcome.
  void addHistory(const ComposerRequest& request, const ComposerRunOutcome& outcome,
                  const std::optional<std::string>& secret);
  // The stored outcome of a history entry; nothing when its file is gone or damaged.
  std::optional<ComposerRunOutcome> historyOutcome(const Uuid& id) const;
  // Empties the history and its folder.
  void clearHistory();

  // The request being edited and the saved request it came from (none: never saved).
  const ComposerRequest& draft() const { return draft_; }
  const std::optional<Uuid>& draftSourceID() const { return draftSourceID_; }
  void setDraft(ComposerRequest request, std::optional<Uuid> sourceID);
  // Replaces the draft's saved copy in place, else appends the draft to the collection (the first
  // when none is named) or its folder; every pending secret is then offered to the keyring again.
  void saveDraft(std::optional<Uuid> collectionID = std::nullopt, std::optional<Uuid> folderID = std::nullopt);
  // Removes the request from every collection; removes a collection with its folders.
  void deleteRequest(const Uuid& id);
  void deleteCollection(const Uuid& id);

  // The secret under `ref`: pending, else known, else the keyring's (read once); empty for none.
  std::string secret(const std::string& ref);
  // A never-saved draft's own secret waits in memory for the first save; any other goes to the
  // keyring at once. A write the keyring refuses keeps the value pending and says so in lastError.
  void setSecret(const std::string& value, const std::string& ref);
  bool isSecretPending(const std::string& ref) const { return pendingSecrets_.contains(ref); }

  const std::vector<ComposerEnvironment>& environments() const { return environments_; }
  const std::optional<Uuid>& environmentID() const { return environmentID_; }
  // Saves "state.json" once the store is loaded, even when the id is the one already active.
  void setEnvironmentID(std::optional<Uuid> id);

  const std::vector<ComposerFlow>& flows() const { return flows_; }
  const std::optional<Uuid>& selectedFlowID() const { return selectedFlowID_; }
  void setSelectedFlowID(std::optional<Uuid> id);
  // The first flow whose id is the selected one; none without a selection or a match.
  const ComposerFlow* selectedFlow() const;
  // Loads if needed, appends an empty flow with the active environment, selects it, saves "flows.json".
  void newFlow(const std::string& name);

  ComposerRequestKind draftKind() const { return draftKind_; }
  void setDraftKind(ComposerRequestKind kind);

  const std::optional<std::string>& lastError() const { return lastError_; }
  void setLastError(std::optional<std::string> error);

  const ComposerStorage& storage() const { return storage_; }

 Q_SIGNALS:
  void loadedChanged();
  void collectionsChanged();
  void historyChanged();
  void environmentsChanged();
  void environmentIDChanged();
  void flowsChanged();
  void selectedFlowIDChanged();
  void draftChanged();
  void lastErrorChanged();

 private:
  void save(ComposerStorage::File file, const json::Value& data);
  void saveState();
  void saveHistory();
  void saveCollections();
  ComposerSecretStore& secretStore();
  // Writes the pending secret of `ref`; false (and lastError) when the keyring refused it.
  bool keepSecret(const std::string& ref, const std::string& value);
  // Forgets every secret of `refs` that no saved request, history entry or the draft names.
  void releaseUnnamedSecrets(std::set<std::string> refs);

  ComposerStorage storage_;
  ComposerSecretStorePtr secrets_;
  ComposerRequest draft_;
  std::optional<Uuid> draftSourceID_;
  std::map<std::string, std::string> pendingSecrets_;
  std::map<std::string, std::string> secretCache_;
  bool loaded_ = false;
  std::vector<ComposerCollection> collections_;
  std::vector<ComposerHistoryEntry> history_;
  std::vector<ComposerEnvironment> environments_;
  std::optional<Uuid> environmentID_;
  std::vector<ComposerPair> saved_;
  std::vector<ComposerFlow> flows_;
  std::optional<Uuid> selectedFlowID_;
  ComposerRequestKind draftKind_ = ComposerRequestKind::http;
  std::optional<std::string> lastError_;
};

}  // namespace corvane
