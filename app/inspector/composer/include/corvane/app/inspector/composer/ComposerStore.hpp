#pragma once
// The one Composer store of the process, on the main thread: the collections, the environments
// with the active one, the flows with the selected one, the history of sends (newest first, at most
// 100, each with its redacted outcome in the history folder), the draft's kind, and the last error
// a Composer file met. The
// files are read once, by the first loadIfNeeded (or newFlow); every change of the active
// environment writes "state.json" and every new flow "flows.json". A failed save keeps the change
// in memory and says so in lastError ("Could not save flows.json: ..."), which the Composer and
// Flows tabs show until the user dismisses it. Signals fire only on a real change.
//
// A send runs on a worker thread of its own: the draft is copied and its resolver built on the
// main thread, the secret read there from memory or, when the keyring must be asked (an unlock
// prompt may wait on the user), on the worker before preparing; each server-sent event and the
// outcome come back to the main thread, and a send that was cancelled or replaced meanwhile
// changes nothing. A history entry's outcome file is written on a writer thread of its own, so a
// large response is on show without waiting for its file.
//
// The keyring is never called on the main thread: every write, removal and read goes to the
// store's keyring queue, in order, and its answer comes back to the main thread. A value written is
// known at once (and read back as written); a write the keyring refuses puts it back among the
// pending secrets with lastError set, unless a later change of the same reference replaced it.
//
// The store is the one face of the classes that do its work, each with its own thread rules (in
// src/): the files read at load (ComposerFiles), the collections (ComposerCollections), the flows
// with their run's worker (ComposerFlows), the send's worker (ComposerSends), the history writer
// (ComposerHistoryWriter) and the keyring queue (ComposerKeyring), all answering the main thread
// through one mailbox (ComposerMailbox).
// What they report, the store announces, saves and sets in lastError.

#include <QObject>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/inspector/composer/CodeExport.hpp"
#include "corvane/app/inspector/composer/ComposerImport.hpp"
#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerRunOutcome.hpp"
#include "corvane/app/inspector/composer/ComposerSecretStore.hpp"
#include "corvane/app/inspector/composer/ComposerStorage.hpp"
#include "corvane/app/inspector/composer/ComposerTransport.hpp"
#include "corvane/app/inspector/composer/ComposerWebSocket.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class ComposerCollections;
class ComposerFlows;
class ComposerHistoryWriter;
class ComposerKeyring;
class ComposerMailbox;
class ComposerSends;

class ComposerStore : public QObject {
  Q_OBJECT

 public:
  // Without a secret store of its own, the user's is opened at the first secret (the keyring, or
  // files in "secrets" of the Composer folder on a session without one).
  explicit ComposerStore(ComposerStorage storage, ComposerSecretStorePtr secrets = nullptr, QObject* parent = nullptr);
  // Stops a running send and waits for its worker and the history files under way.
  ~ComposerStore() override;

  // Without one of its own, the store sends through libcurl with Corvane's cookie jar
  // ("cookies.txt" in the Composer folder).
  void setTransport(ComposerTransportPtr transport) { transport_ = std::move(transport); }

  bool isLoaded() const { return loaded_; }
  // The first call reads the files; every later call does nothing.
  void loadIfNeeded();

  // "My requests" in memory when none was stored, written by the first collection change.
  const std::vector<ComposerCollection>& collections() const;

  static constexpr std::size_t historyLimit = 100;
  const std::vector<ComposerHistoryEntry>& history() const { return history_; }
  // A finished send of `request` (variables unresolved) becomes the newest history entry; the
  // oldest beyond historyLimit go with their outcome files. `secret` is the request's, masked
  // wherever it would stand in the stored outcome.
  void addHistory(const ComposerRequest& request, ComposerRunOutcome outcome, const std::optional<std::string>& secret);
  // The stored outcome of a history entry; nothing when its file is gone or damaged.
  std::optional<ComposerRunOutcome> historyOutcome(const Uuid& id) const;
  // Waits until every history file under way is written (before reading them; tests). A failed
  // write reaches lastError on the next turn of the event loop.
  void finishHistoryWrites() const;
  // Empties the history and its folder.
  void clearHistory();

  // The request being edited and the saved request it came from (none: never saved).
  const ComposerRequest& draft() const { return draft_; }
  const std::optional<Uuid>& draftSourceID() const { return draftSourceID_; }
  // Cancels a running send, then shows `request` with no outcome and no events.
  void setDraft(ComposerRequest request, std::optional<Uuid> sourceID,
                std::optional<InspectorSession> capture = std::nullopt);
  // The captured exchange the draft was opened from, to compare its response with.
  const std::optional<InspectorSession>& capture() const { return capture_; }
  // Changes the draft in place (an editor's keystroke): the send, its outcome and the WebSocket
  // session stay; draftChanged only when the draft really changed.
  void editDraft(const std::function<void(ComposerRequest&)>& edit);
  // Whether the draft equals, field by field, the saved request it came from.
  bool isDraftSaved() const;
  // The draft's variables: the saved values, then the active environment's, then those of the
  // collection holding the draft's saved copy; the generated "$" values.
  VariableResolver variableResolver() const;

  // Sends the draft (a running send is cancelled first); the outcome arrives in `outcome` and the
  // history. A WebSocket draft connects the session instead, or closes it when connecting or open.
  void send();
  // Stops the running send, whose outcome becomes "Cancelled" and leaves no history entry.
  void cancelSend();
  bool isSending() const;
  // The one WebSocket session, made with the store; replacing the draft closes its connection.
  ComposerWebSocket& webSocket() { return *webSocket_; }
  const std::optional<ComposerRunOutcome>& outcome() const;
  // The date of the history entry whose stored outcome is on show; none for a send's own.
  const std::optional<Date>& outcomeFromHistory() const;
  // The running or last send's server-sent events, as they arrived.
  const std::vector<StreamEvent>& liveEvents() const;

  // The values saved from responses: the first variable layer of every send.
  const std::vector<ComposerPair>& saved() const { return saved_; }
  // Each pair replaces the value of the first saved pair of its name, else is appended; writes
  // "state.json" unless `pairs` is empty.
  void mergeSaved(const std::vector<ComposerPair>& pairs);
  void forgetSaved(const std::string& name);

  // A pasted curl command, parsed and never run, becomes the draft; its credential waits pending.
  std::expected<void, ComposerImportError> importCurl(std::string_view command);
  // A captured exchange becomes the draft; false, and nothing changed, when it holds no request.
  bool openCapture(const InspectorSession& session);
  // Whether the secret under `ref` belongs to a capture whose credential stood masked, so none
  // came over with it (CaptureImport::Result::secretWithheld).
  bool isSecretWithheld(const std::string& ref) const { return withheldSecretRef_ == ref; }

  // The saved request of `id` becomes the draft, the first in collection order.
  void openRequest(const Uuid& id);
  // A new draft of the kind, never saved until the user saves it.
  void newRequest(ComposerRequestKind kind);
  // Appends a copy named "… copy" with a secret reference (and secret) of its own beside it.
  void duplicateRequest(const Uuid& id);
  void renameRequest(const Uuid& id, const std::string& name);
  // A history entry's request becomes the draft, with the entry's stored outcome on show.
  void openHistoryEntry(const ComposerHistoryEntry& entry);

  void newCollection(const std::string& name);
  // Replaces the collection of the same id whole (renames, variables, folder edits).
  void updateCollection(const ComposerCollection& collection);
  void addFolder(const std::string& name, const Uuid& collectionID);
  // A Corvane collection file, else a Postman v2.1 one, appended (a fresh id when its own is
  // taken); the name to show. The Postman file's credentials go to the keyring.
  std::expected<std::string, std::string> importCollection(std::span<const std::uint8_t> bytes);
  // The collection file's bytes; an error sentence when no collection has the id.
  std::expected<std::string, std::string> exportCollection(const Uuid& id) const;

  void addEnvironment(const std::string& name);
  void updateEnvironment(const ComposerEnvironment& environment);
  // The first environment left becomes active when the active one goes.
  void deleteEnvironment(const Uuid& id);

  // What the code export renders for the draft; none when the draft cannot be prepared, or while
  // the keyring is asked for the secret the export is to include (secretsChanged follows).
  std::optional<CodeExport::Input> codeExportInput(bool keepVariables, bool includeSecrets);
  // Replaces the draft's saved copy in place, else appends the draft to the collection (the first
  // when none is named) or its folder; every pending secret is then offered to the keyring again.
  void saveDraft(std::optional<Uuid> collectionID = std::nullopt, std::optional<Uuid> folderID = std::nullopt);
  // Removes the request from the first collection holding it; removes a collection with its
  // folders ("My requests" stands in for the last). The draft stays, unsaved, when its saved copy
  // goes.
  void deleteRequest(const Uuid& id);
  void deleteCollection(const Uuid& id);

  // The secret under `ref` when it is known: pending, else written or read before (empty for none
  // in the keyring). Otherwise none, and the keyring is asked (once); secretsChanged follows.
  std::optional<std::string> secret(const std::string& ref);
  // A never-saved draft's own secret waits in memory for the first save; any other is known at
  // once and goes to the keyring. A write the keyring refuses keeps the value pending and says so
  // in lastError.
  void setSecret(const std::string& value, const std::string& ref);
  // Whether a keyring call asked for is still unanswered (an unlock prompt may be waiting).
  bool isKeyringBusy() const;
  bool isSecretPending(const std::string& ref) const;
  // Whether the secret under `ref` was asked for and the answer is not in yet.
  bool isReadingSecret(const std::string& ref) const;
  // Where the secrets are kept: the keyring, or files where the session has no Secret Service.
  ComposerSecretPlace secretPlace();

  const std::vector<ComposerEnvironment>& environments() const { return environments_; }
  const std::optional<Uuid>& environmentID() const { return environmentID_; }
  // Saves "state.json" once the store is loaded, even when the id is the one already active.
  void setEnvironmentID(std::optional<Uuid> id);

  const std::vector<ComposerFlow>& flows() const;
  const std::optional<Uuid>& selectedFlowID() const;
  void setSelectedFlowID(std::optional<Uuid> id);
  // The first flow whose id is the selected one; none without a selection or a match.
  const ComposerFlow* selectedFlow() const;
  // Loads if needed, appends an empty flow with the active environment, selects it, saves "flows.json".
  void newFlow(const std::string& name);
  // Replaces the flow of the same id whole; an unknown id changes nothing.
  void updateFlow(const ComposerFlow& flow);
  // Removes every flow of the id; the first flow left is selected when the selected one goes.
  void deleteFlow(const Uuid& id);
  // Appends a step naming the saved request (not checked, so a request saved later still counts).
  void addStep(const Uuid& flowID, const Uuid& requestID);
  // The flow file's bytes, each step that names a saved request carrying its current copy and no
  // runs; an error sentence when no flow has the id.
  std::expected<std::string, std::string> exportFlow(const Uuid& id) const;
  // Appends the file's flow under a fresh id and selects it; a step naming a request this Composer
  // does not hold runs from its own copy. The decoding error's sentence, and nothing changed, for
  // a file that is not a flow file.
  std::expected<void, std::string> importFlow(std::string_view bytes);
  // The first saved request of the id (collections in order, top-level requests before folders').
  const ComposerRequest* request(const Uuid& id) const;
  // The first collection holding a saved request of the id.
  const ComposerCollection* collectionContaining(const Uuid& requestID) const;

  // Runs the flow on a worker from a snapshot taken now (the flow, its environment, the
  // collection's variables, the saved values, the steps' requests and secrets), so edits made
  // meanwhile change nothing of the run. Each step's record shows in liveRun as it is made; at the
  // end the run goes to the front of the flow's runs (the newest 20 kept) and the values its steps
  // saved into the saved values. Nothing happens while any flow runs or for an unknown id.
  void runFlow(const Uuid& id);
  // Cancels the running flow: the step being sent ends "Cancelled", the rest are skipped, and the
  // run is stored like any other once the worker is done.
  void stopFlow();
  static constexpr std::size_t flowRunLimit = 20;
  const std::optional<Uuid>& runningFlowID() const;
  bool isRunningFlow() const { return runningFlowID().has_value(); }
  // The newest record of each step of the running or last run, by step id.
  const std::map<Uuid, FlowStepRecord>& liveRun() const;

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
  void outcomeChanged();
  void liveEventsChanged();
  void sendingChanged();
  void savedChanged();
  void runningFlowChanged();
  void liveRunChanged();
  // A keyring call was answered: a secret read, written or removed.
  void secretsChanged();

 private:
  void save(ComposerStorage::File file, const json::Value& data);
  void saveState();
  void saveHistory();
  void saveCollections();
  void saveEnvironments();
  void saveFlows();
  // The end of a send: the values it saved, and its history entry.
  void finishSend(ComposerRunOutcome outcome, const ComposerRequest& request, const std::optional<std::string>& secret);
  // The end of a run: the values its steps saved, and the run at the front of its flow's runs.
  void finishFlowRun(const Uuid& flowID, FlowRunRecord run, const VariableResolver::Layer& carried);
  ComposerTransportPtr transport();
  void toggleWebSocket();
  void closeWebSocket();
  // Forgets every secret of `refs` that no saved request, history entry, flow step or the draft names.
  void releaseUnnamedSecrets(std::set<std::string> refs);

  ComposerStorage storage_;
  ComposerTransportPtr transport_;
  std::shared_ptr<ComposerMailbox> mailbox_;
  std::unique_ptr<ComposerKeyring> keyring_;
  std::unique_ptr<ComposerSends> sends_;
  std::unique_ptr<ComposerHistoryWriter> historyWriter_;
  std::unique_ptr<ComposerCollections> collections_;
  std::unique_ptr<ComposerFlows> flows_;
  ComposerWebSocket* webSocket_ = nullptr;
  ComposerRequest draft_;
  std::optional<Uuid> draftSourceID_;
  std::optional<InspectorSession> capture_;
  std::optional<std::string> withheldSecretRef_;
  std::uint64_t draftGeneration_ = 0;
  // The draft whose WebSocket connects once the keyring gives its secret.
  std::optional<std::uint64_t> webSocketWaitsForSecret_;
  bool loaded_ = false;
  std::vector<ComposerHistoryEntry> history_;
  std::vector<ComposerEnvironment> environments_;
  std::optional<Uuid> environmentID_;
  std::vector<ComposerPair> saved_;
  ComposerRequestKind draftKind_ = ComposerRequestKind::http;
  std::optional<std::string> lastError_;
};

}  // namespace corvane
