#include "corvane/app/inspector/composer/ComposerStore.hpp"

#include <algorithm>

#include "ComposerCollections.hpp"
#include "ComposerFiles.hpp"
#include "ComposerFlows.hpp"
#include "ComposerHistoryWriter.hpp"
#include "ComposerKeyring.hpp"
#include "ComposerMailbox.hpp"
#include "ComposerSends.hpp"
#include "corvane/app/inspector/composer/CaptureImport.hpp"
#include "corvane/app/inspector/composer/CollectionExport.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/app/inspector/composer/CurlImport.hpp"
#include "corvane/app/inspector/composer/FlowRunner.hpp"
#include "corvane/app/inspector/composer/PostmanImport.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"

namespace corvane {

using File = ComposerStorage::File;

ComposerStore::ComposerStore(ComposerStorage storage, ComposerSecretStorePtr secrets, QObject* parent)
    : QObject(parent),
      storage_(std::move(storage)),
      mailbox_(std::make_shared<ComposerMailbox>(this)),
      collections_(std::make_unique<ComposerCollections>()),
      webSocket_(new ComposerWebSocket(storage_.folder() / "cookies.txt", this)) {
  keyring_ = std::make_unique<ComposerKeyring>(
      std::move(secrets), storage_.folder() / "secrets", mailbox_,
      ComposerKeyring::Events{.answered = [this] { Q_EMIT secretsChanged(); },
                              .refused = [this](std::string sentence) { setLastError(std::move(sentence)); }});
  sends_ = std::make_unique<ComposerSends>(
      mailbox_, ComposerSends::Events{.outcomeChanged = [this] { Q_EMIT outcomeChanged(); },
                                      .sendingChanged = [this] { Q_EMIT sendingChanged(); },
                                      .liveEventsChanged = [this] { Q_EMIT liveEventsChanged(); },
                                      .sendFinished =
                                          [this](ComposerRunOutcome outcome, const ComposerRequest& request,
                                                 const std::optional<std::string>& secret) {
                                            finishSend(std::move(outcome), request, secret);
                                          }});
  flows_ = std::make_unique<ComposerFlows>(
      mailbox_,
      ComposerFlows::Events{.runningFlowChanged = [this] { Q_EMIT runningFlowChanged(); },
                            .liveRunChanged = [this] { Q_EMIT liveRunChanged(); },
                            .runFinished =
                                [this](const Uuid& flowID, FlowRunRecord run, const VariableResolver::Layer& carried) {
                                  finishFlowRun(flowID, std::move(run), carried);
                                }});
  historyWriter_ = std::make_unique<ComposerHistoryWriter>(
      storage_, mailbox_, [this](std::string sentence) { setLastError(std::move(sentence)); });
}

ComposerStore::~ComposerStore() {
  // From here on no answer comes back, while the workers, the writer and the keyring queue stop.
  mailbox_->close();
  sends_.reset();
  flows_.reset();
  historyWriter_.reset();
  // Writes and removals already asked for still reach the keyring.
  keyring_.reset();
}

ComposerTransportPtr ComposerStore::transport() {
  if (!transport_) {
    transport_ = std::make_shared<CurlComposerTransport>(
        CurlComposerTransport::Settings{storage_.folder() / "cookies.txt", std::nullopt});
  }
  return transport_;
}

void ComposerStore::loadIfNeeded() {
  if (loaded_) return;
  // Marked first, so the state saved below is written.
  loaded_ = true;
  ComposerFiles files = ComposerFiles::read(storage_);
  collections_->load(std::move(files.collections));
  if (files.history) history_ = std::move(*files.history);
  if (history_.size() > historyLimit) history_.resize(historyLimit);
  // The defaults live in memory only until an environment is edited.
  environments_ = files.environments ? std::move(*files.environments) : ComposerEnvironment::defaults();
  flows_->load(std::move(files.flows));
  const std::optional<ComposerState>& state = files.state;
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

// The draft

VariableResolver ComposerStore::variableResolver() const {
  VariableResolver resolver;
  resolver.layers.push_back(VariableResolver::layer(saved_));
  const auto active = std::find_if(environments_.begin(), environments_.end(), [&](const ComposerEnvironment& e) {
    return environmentID_ && e.id == *environmentID_;
  });
  resolver.layers.push_back(active == environments_.end() ? VariableResolver::Layer{}
                                                          : VariableResolver::layer(active->variables));
  const ComposerCollection* holding = draftSourceID_ ? collections_->holding(*draftSourceID_) : nullptr;
  resolver.layers.push_back(holding ? VariableResolver::layer(holding->variables) : VariableResolver::Layer{});
  resolver.dynamic = &VariableResolver::dynamicValue;
  return resolver;
}

bool ComposerStore::isDraftSaved() const {
  if (!draftSourceID_) return false;
  const ComposerRequest* stored = collections_->request(*draftSourceID_);
  return stored && *stored == draft_;
}

void ComposerStore::setDraft(ComposerRequest request, std::optional<Uuid> sourceID,
                             std::optional<InspectorSession> capture) {
  cancelSend();
  closeWebSocket();
  ++draftGeneration_;
  draft_ = std::move(request);
  draftKind_ = draft_.kind;
  draftSourceID_ = sourceID;
  capture_ = std::move(capture);
  Q_EMIT draftChanged();
  sends_->setOutcome(std::nullopt);
  sends_->clearLiveEvents();
}

void ComposerStore::editDraft(const std::function<void(ComposerRequest&)>& edit) {
  ComposerRequest next = draft_;
  edit(next);
  if (next == draft_) return;
  draft_ = std::move(next);
  draftKind_ = draft_.kind;
  Q_EMIT draftChanged();
}

void ComposerStore::setDraftKind(ComposerRequestKind kind) {
  if (kind == draftKind_ && kind == draft_.kind) return;
  draftKind_ = kind;
  draft_.kind = kind;
  Q_EMIT draftChanged();
}

void ComposerStore::openRequest(const Uuid& id) {
  const ComposerRequest* saved = collections_->request(id);
  if (!saved) return;
  setDraft(*saved, id);
}

void ComposerStore::newRequest(ComposerRequestKind kind) {
  ComposerRequest request;
  request.kind = kind;
  switch (kind) {
    case ComposerRequestKind::http: break;
    case ComposerRequestKind::graphql:
      request.name = "New GraphQL query";
      request.method = "POST";
      request.body = ComposerBody{};
      request.body.kind = ComposerBodyKind::graphql;
      request.body.graphQLQuery = "query {\n  \n}";
      break;
    case ComposerRequestKind::websocket:
      request.name = "New WebSocket";
      request.url = "wss://";
      break;
    case ComposerRequestKind::grpc: request.name = "New gRPC call"; break;
  }
  setDraft(std::move(request), std::nullopt);
}

void ComposerStore::openHistoryEntry(const ComposerHistoryEntry& entry) {
  ComposerRequest request = entry.request;
  std::optional<Uuid> source;
  if (collections_->holding(request.id))
    source = request.id;
  else
    request.id = Uuid::random();
  setDraft(std::move(request), source);
  std::optional<ComposerRunOutcome> stored = historyOutcome(entry.id);
  const std::optional<Date> from = stored ? std::optional(entry.date) : std::nullopt;
  sends_->setOutcome(std::move(stored), from);
}

std::expected<void, ComposerImportError> ComposerStore::importCurl(std::string_view command) {
  loadIfNeeded();
  auto parsed = CurlImport::parse(command);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string ref = parsed->request.auth.secretRef;
  setDraft(std::move(parsed->request), std::nullopt);
  if (parsed->secret) keyring_->setPending(ref, *parsed->secret);
  return {};
}

bool ComposerStore::openCapture(const InspectorSession& session) {
  loadIfNeeded();
  auto converted = CaptureImport::request(session);
  if (!converted) return false;
  const std::string ref = converted->request.auth.secretRef;
  // Known before the draft is announced, so its views show at once the credential, or that it is
  // missing, without asking the keyring for a reference it cannot hold yet.
  withheldSecretRef_ = converted->secretWithheld ? std::optional(ref) : std::nullopt;
  if (converted->secret) keyring_->setPending(ref, *converted->secret);
  setDraft(std::move(converted->request), std::nullopt, session);
  return true;
}

std::optional<CodeExport::Input> ComposerStore::codeExportInput(bool keepVariables, bool includeSecrets) {
  // Only an export that shows the secret itself needs the keyring's value.
  std::string value;
  if (includeSecrets && !keepVariables && draft_.auth.kind != ComposerAuthKind::none) {
    auto known = secret(draft_.auth.secretRef);
    if (!known) return std::nullopt;
    value = std::move(*known);
  }
  const FixedSecrets secrets(FixedSecrets::Table{{draft_.auth.secretRef, value}});
  return CodeExport::exportInput(draft_, variableResolver(), secrets, keepVariables, includeSecrets);
}

// Sends

bool ComposerStore::isSending() const { return sends_->isSending(); }
const std::optional<ComposerRunOutcome>& ComposerStore::outcome() const { return sends_->outcome(); }
const std::optional<Date>& ComposerStore::outcomeFromHistory() const { return sends_->outcomeFromHistory(); }
const std::vector<StreamEvent>& ComposerStore::liveEvents() const { return sends_->liveEvents(); }

void ComposerStore::send() {
  loadIfNeeded();
  // The WebSocket session connects such a draft; it never goes through the HTTP transport.
  if (draft_.kind == ComposerRequestKind::websocket) return toggleWebSocket();
  cancelSend();
  ComposerSends::Send snapshot{.request = draft_, .resolver = variableResolver()};
  // A secret already in memory goes with the send; otherwise the keyring queue reads it after
  // every change asked for before, and the send waits for that answer. A request without
  // authentication asks the keyring nothing.
  if (snapshot.request.auth.kind == ComposerAuthKind::none)
    snapshot.secret = std::string();
  else if (auto value = secret(snapshot.request.auth.secretRef))
    snapshot.secret = std::move(*value);
  else
    snapshot.reading = keyring_->reading(snapshot.request.auth.secretRef);
  sends_->send(std::move(snapshot), transport());
}

void ComposerStore::cancelSend() { sends_->cancel(); }

void ComposerStore::finishSend(ComposerRunOutcome outcome, const ComposerRequest& request,
                               const std::optional<std::string>& secret) {
  mergeSaved(outcome.saved);
  addHistory(request, std::move(outcome), secret);
}

void ComposerStore::closeWebSocket() {
  const auto state = webSocket_->state();
  if ((state == ComposerWebSocket::State::open || state == ComposerWebSocket::State::connecting) &&
      webSocket_->hasConnection()) {
    webSocket_->close("Closed");
  }
}

void ComposerStore::toggleWebSocket() {
  const auto state = webSocket_->state();
  if ((state == ComposerWebSocket::State::open || state == ComposerWebSocket::State::connecting) &&
      webSocket_->hasConnection()) {
    return webSocket_->close("Closed");
  }
  // A second Send while the keyring is asked for this draft's secret changes nothing.
  if (webSocketWaitsForSecret_ == draftGeneration_) return;
  std::string value;
  if (draft_.auth.kind != ComposerAuthKind::none) {
    auto known = secret(draft_.auth.secretRef);
    if (!known) {
      // Connects once the keyring answers, unless another draft took this one's place meanwhile.
      webSocketWaitsForSecret_ = draftGeneration_;
      keyring_->read(draft_.auth.secretRef, [this, generation = draftGeneration_] {
        if (webSocketWaitsForSecret_ != generation) return;
        webSocketWaitsForSecret_.reset();
        if (generation == draftGeneration_) toggleWebSocket();
      });
      return;
    }
    value = std::move(*known);
  }
  const FixedSecrets secrets(FixedSecrets::Table{{draft_.auth.secretRef, value}});
  auto prepared = PreparedRequest::prepare(draft_, variableResolver(), secrets, true);
  if (!prepared) return sends_->showError(prepared.error().description());
  webSocket_->connect(*prepared, draft_.options.shareCookies, draft_.options.timeout);
}

// The saved values

void ComposerStore::mergeSaved(const std::vector<ComposerPair>& pairs) {
  if (pairs.empty()) return;
  for (const ComposerPair& pair : pairs) {
    const auto same =
        std::find_if(saved_.begin(), saved_.end(), [&](const ComposerPair& p) { return p.name == pair.name; });
    if (same != saved_.end())
      same->value = pair.value;
    else
      saved_.push_back(pair);
  }
  Q_EMIT savedChanged();
  if (loaded_) saveState();
}

void ComposerStore::forgetSaved(const std::string& name) {
  std::erase_if(saved_, [&](const ComposerPair& p) { return p.name == name; });
  Q_EMIT savedChanged();
  if (loaded_) saveState();
}

// Secrets

bool ComposerStore::isKeyringBusy() const { return keyring_->isBusy(); }
bool ComposerStore::isSecretPending(const std::string& ref) const { return keyring_->isPending(ref); }
bool ComposerStore::isReadingSecret(const std::string& ref) const { return keyring_->isReading(ref); }
ComposerSecretPlace ComposerStore::secretPlace() { return keyring_->place(); }
std::optional<std::string> ComposerStore::secret(const std::string& ref) { return keyring_->secret(ref); }

void ComposerStore::setSecret(const std::string& value, const std::string& ref) {
  if (!draftSourceID_ && ref == draft_.auth.secretRef) return keyring_->setPending(ref, value);
  keyring_->write(ref, value);
}

void ComposerStore::releaseUnnamedSecrets(std::set<std::string> refs) {
  // Collections imported again share references, and the history, the flows and the draft may still
  // send them.
  refs.erase(draft_.auth.secretRef);
  for (const std::string& ref : collections_->secretRefs()) refs.erase(ref);
  for (const ComposerHistoryEntry& entry : history_) refs.erase(entry.request.auth.secretRef);
  // A flow step's own copy of a request sends its secret too.
  for (const std::string& ref : flows_->secretRefs()) refs.erase(ref);
  for (const std::string& ref : refs) keyring_->remove(ref);
}

// Collections

const std::vector<ComposerCollection>& ComposerStore::collections() const { return collections_->all(); }

const ComposerRequest* ComposerStore::request(const Uuid& id) const { return collections_->request(id); }

const ComposerCollection* ComposerStore::collectionContaining(const Uuid& requestID) const {
  return collections_->holding(requestID);
}

void ComposerStore::saveDraft(std::optional<Uuid> collectionID, std::optional<Uuid> folderID) {
  loadIfNeeded();
  if (!draftSourceID_ || !collections_->replaceSaved(*draftSourceID_, draft_)) {
    collections_->append(draft_, collectionID, folderID);
    draftSourceID_ = draft_.id;
    Q_EMIT draftChanged();
  }
  Q_EMIT collectionsChanged();
  // The draft's pending secret, and any a saved request names that the keyring refused before, go
  // to the keyring now; a never-saved draft's stays in memory.
  const std::set<std::string> saved = collections_->secretRefs();
  const auto pending = keyring_->pending();
  for (const auto& [ref, value] : pending) {
    if (saved.contains(ref)) keyring_->write(ref, value);
  }
  saveCollections();
}

void ComposerStore::deleteRequest(const Uuid& id) {
  std::optional<std::set<std::string>> refs = collections_->removeRequest(id);
  if (!refs) return;
  Q_EMIT collectionsChanged();
  if (draftSourceID_ == id) {
    draftSourceID_.reset();
    Q_EMIT draftChanged();
  }
  saveCollections();
  releaseUnnamedSecrets(std::move(*refs));
}

void ComposerStore::deleteCollection(const Uuid& id) {
  ComposerCollections::Removed removed = collections_->removeCollection(id);
  if (draftSourceID_ && !collections_->holding(*draftSourceID_)) {
    draftSourceID_.reset();
    Q_EMIT draftChanged();
  }
  if (removed.any) Q_EMIT collectionsChanged();
  // Written even when nothing went, so the file always says what the sidebar shows.
  saveCollections();
  releaseUnnamedSecrets(std::move(removed.secretRefs));
}

void ComposerStore::duplicateRequest(const Uuid& id) {
  const std::optional<ComposerCollections::Copied> copied = collections_->duplicate(id);
  if (!copied) return;
  // The copy's secret is its own from the start: changing one never changes the other.
  keyring_->copy(copied->sourceRef, copied->copyRef);
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::renameRequest(const Uuid& id, const std::string& name) {
  if (!collections_->rename(id, name)) return;
  if (draftSourceID_ == id) {
    draft_.name = name;
    Q_EMIT draftChanged();
  }
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::newCollection(const std::string& name) {
  loadIfNeeded();
  collections_->add(name);
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::updateCollection(const ComposerCollection& collection) {
  if (!collections_->update(collection)) return;
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::addFolder(const std::string& name, const Uuid& collectionID) {
  if (!collections_->addFolder(name, collectionID)) return;
  Q_EMIT collectionsChanged();
  saveCollections();
}

std::expected<std::string, std::string> ComposerStore::importCollection(std::span<const std::uint8_t> bytes) {
  loadIfNeeded();
  std::optional<ComposerCollection> collection = CollectionExport::read(bytes);
  if (!collection) {
    auto postman = PostmanImport::parse(bytes);
    if (!postman) return std::unexpected(std::string(description(postman.error())));
    for (const auto& [ref, value] : postman->secrets) {
      if (!value.empty()) keyring_->write(ref, value, false);
    }
    collection = std::move(postman->collection);
  }
  std::string name = collections_->add(std::move(*collection));
  Q_EMIT collectionsChanged();
  saveCollections();
  return name;
}

std::expected<std::string, std::string> ComposerStore::exportCollection(const Uuid& id) const {
  return collections_->exported(id);
}

// Environments

void ComposerStore::addEnvironment(const std::string& name) {
  ComposerEnvironment environment;
  environment.id = Uuid::random();
  environment.name = name;
  environments_.push_back(std::move(environment));
  Q_EMIT environmentsChanged();
  saveEnvironments();
}

void ComposerStore::updateEnvironment(const ComposerEnvironment& environment) {
  const auto found = std::find_if(environments_.begin(), environments_.end(),
                                  [&](const ComposerEnvironment& e) { return e.id == environment.id; });
  if (found == environments_.end()) return;
  *found = environment;
  Q_EMIT environmentsChanged();
  saveEnvironments();
}

void ComposerStore::deleteEnvironment(const Uuid& id) {
  const bool removed = std::erase_if(environments_, [&](const ComposerEnvironment& e) { return e.id == id; }) > 0;
  if (removed) Q_EMIT environmentsChanged();
  if (environmentID_ == id) {
    setEnvironmentID(environments_.empty() ? std::nullopt : std::optional(environments_.front().id));
  }
  saveEnvironments();
}

void ComposerStore::setEnvironmentID(std::optional<Uuid> id) {
  const bool changed = id != environmentID_;
  environmentID_ = id;
  if (changed) Q_EMIT environmentIDChanged();
  if (loaded_) saveState();
}

// History

void ComposerStore::addHistory(const ComposerRequest& request, ComposerRunOutcome outcome,
                               const std::optional<std::string>& secret) {
  ComposerHistoryEntry entry;
  entry.id = Uuid::random();
  entry.date = storage_.clock() ? storage_.clock()->now() : Date::now();
  entry.request = request;
  // The list names the URL as the history folder keeps it, so no secret of the query stands in it.
  // Only the prepared request is redacted here; the whole outcome is, with its body, on the writer.
  ComposerRunOutcome sent;
  sent.prepared = outcome.prepared;
  const ComposerRunOutcome redactedSent = ComposerStorage::redactedOutcome(std::move(sent), request, secret);
  entry.resolvedURL = redactedSent.prepared ? redactedSent.prepared->url : request.url;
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
  std::set<Uuid> keeping;
  for (const ComposerHistoryEntry& kept : history_) keeping.insert(kept.id);
  historyWriter_->write(std::move(outcome), request, secret, entry.id, std::move(keeping));
  if (!dropped.empty()) releaseUnnamedSecrets(std::move(dropped));
}

void ComposerStore::finishHistoryWrites() const { historyWriter_->finish(); }

std::optional<ComposerRunOutcome> ComposerStore::historyOutcome(const Uuid& id) const {
  return historyWriter_->outcome(id);
}

void ComposerStore::clearHistory() {
  loadIfNeeded();
  const bool changed = !history_.empty();
  std::set<std::string> refs;
  for (const ComposerHistoryEntry& entry : history_) refs.insert(entry.request.auth.secretRef);
  history_.clear();
  if (changed) Q_EMIT historyChanged();
  saveHistory();
  // After the files under way, which it removes too.
  historyWriter_->clear();
  releaseUnnamedSecrets(std::move(refs));
}

// Flows

const std::vector<ComposerFlow>& ComposerStore::flows() const { return flows_->all(); }
const std::optional<Uuid>& ComposerStore::selectedFlowID() const { return flows_->selectedID(); }
const std::optional<Uuid>& ComposerStore::runningFlowID() const { return flows_->runningFlowID(); }
const std::map<Uuid, FlowStepRecord>& ComposerStore::liveRun() const { return flows_->liveRun(); }

void ComposerStore::setSelectedFlowID(std::optional<Uuid> id) {
  if (flows_->select(id)) Q_EMIT selectedFlowIDChanged();
}

const ComposerFlow* ComposerStore::selectedFlow() const { return flows_->selected(); }

void ComposerStore::newFlow(const std::string& name) {
  loadIfNeeded();
  ComposerFlow flow;
  flow.id = Uuid::random();
  flow.name = name;
  flow.environmentID = environmentID_;
  const Uuid id = flows_->append(std::move(flow));
  Q_EMIT flowsChanged();
  setSelectedFlowID(id);
  saveFlows();
}

void ComposerStore::updateFlow(const ComposerFlow& flow) {
  if (!flows_->update(flow)) return;
  Q_EMIT flowsChanged();
  saveFlows();
}

void ComposerStore::deleteFlow(const Uuid& id) {
  loadIfNeeded();
  if (flows_->remove(id)) Q_EMIT flowsChanged();
  if (flows_->selectedID() == id) {
    setSelectedFlowID(flows().empty() ? std::nullopt : std::optional(flows().front().id));
  }
  saveFlows();
}

void ComposerStore::addStep(const Uuid& flowID, const Uuid& requestID) {
  if (!flows_->addStep(flowID, requestID)) return;
  Q_EMIT flowsChanged();
  saveFlows();
}

std::expected<std::string, std::string> ComposerStore::exportFlow(const Uuid& id) const {
  const ComposerFlow* found = flows_->find(id);
  if (!found) return std::unexpected(std::string("The flow no longer exists."));
  std::map<Uuid, ComposerRequest> requests;
  for (const FlowStep& step : found->steps) {
    if (!step.requestRef) continue;
    if (const ComposerRequest* saved = request(*step.requestRef)) requests.try_emplace(*step.requestRef, *saved);
  }
  return FlowExport::of(*found, requests).encoded();
}

std::expected<void, std::string> ComposerStore::importFlow(std::string_view bytes) {
  loadIfNeeded();
  auto file = FlowExport::decode(bytes);
  if (!file) return std::unexpected(file.error());
  ComposerFlow flow = std::move(file->flow);
  flow.id = Uuid::random();
  for (FlowStep& step : flow.steps) {
    if (step.requestRef && !request(*step.requestRef)) step.requestRef.reset();
  }
  const Uuid id = flows_->append(std::move(flow));
  Q_EMIT flowsChanged();
  setSelectedFlowID(id);
  saveFlows();
  return {};
}

void ComposerStore::runFlow(const Uuid& id) {
  if (isRunningFlow()) return;
  const ComposerFlow* found = flows_->find(id);
  if (!found) return;
  ComposerFlows::Run run{.flow = *found};
  const ComposerFlow& flow = run.flow;

  // The flow's own environment, else the active one; one that no longer exists means none, never
  // a fall-back to the active environment.
  const std::optional<Uuid> environmentID = flow.environmentID ? flow.environmentID : environmentID_;
  const auto environment = std::find_if(environments_.begin(), environments_.end(), [&](const ComposerEnvironment& e) {
    return environmentID && e.id == *environmentID;
  });
  const ComposerCollection* collection = nullptr;
  if (flow.collectionID) {
    const auto named = std::find_if(collections().begin(), collections().end(),
                                    [&](const ComposerCollection& c) { return c.id == *flow.collectionID; });
    if (named != collections().end()) collection = &*named;
  }
  for (const FlowStep& step : flow.steps) {
    if (collection) break;
    if (step.requestRef) collection = collections_->holding(*step.requestRef);
  }

  std::vector<std::string> refs;
  const auto needsSecret = [&](const ComposerRequest& r) {
    if (r.auth.kind != ComposerAuthKind::none) refs.push_back(r.auth.secretRef);
  };
  for (const FlowStep& step : flow.steps) {
    if (step.requestRef) {
      if (const ComposerRequest* saved = request(*step.requestRef)) {
        run.requests.try_emplace(*step.requestRef, *saved);
        needsSecret(*saved);
      }
    }
    if (step.inlineRequest) needsSecret(*step.inlineRequest);
  }
  // Secrets already in memory go with the run; the rest the keyring queue reads and the worker
  // waits for, so an unlock prompt never holds the window.
  for (const std::string& ref : refs) {
    if (auto value = secret(ref))
      run.secrets.insert_or_assign(ref, std::move(*value));
    else
      run.reading.emplace_back(ref, keyring_->reading(ref));
  }

  if (environment != environments_.end()) {
    run.environmentName = environment->name;
    run.environment = VariableResolver::layer(environment->variables);
  }
  if (collection) run.collection = VariableResolver::layer(collection->variables);
  run.saved = VariableResolver::layer(saved_);
  flows_->run(std::move(run), transport());
}

void ComposerStore::stopFlow() { flows_->stop(); }

void ComposerStore::finishFlowRun(const Uuid& flowID, FlowRunRecord run, const VariableResolver::Layer& carried) {
  // Only what is new or changed is saved; the carried table is ordered by name already.
  const VariableResolver::Layer current = VariableResolver::layer(saved_);
  std::vector<ComposerPair> changed;
  for (const auto& [name, value] : carried) {
    const auto known = current.find(name);
    if (known == current.end() || known->second != value) changed.push_back({Uuid::random(), name, value, true});
  }
  mergeSaved(changed);

  // A flow deleted during its run loses the run.
  if (!flows_->recordRun(flowID, std::move(run), flowRunLimit)) return;
  Q_EMIT flowsChanged();
  saveFlows();
}

// Errors and saves

void ComposerStore::setLastError(std::optional<std::string> error) {
  if (error == lastError_) return;
  lastError_ = std::move(error);
  Q_EMIT lastErrorChanged();
}

void ComposerStore::save(File file, const json::Value& data) {
  // Nothing is written before the first load, so no file is overwritten unread.
  if (!loaded_) return;
  if (auto saved = storage_.save(file, data); !saved) {
    setLastError("Could not save " + std::string(ComposerStorage::fileName(file)) + ": " + saved.error());
  }
}

void ComposerStore::saveState() {
  save(File::state, json::to(ComposerState{environmentID_, saved_}, json::DateForm::iso8601));
}

void ComposerStore::saveHistory() { save(File::history, json::writeRecords(history_, json::DateForm::iso8601)); }

void ComposerStore::saveCollections() {
  save(File::collections, json::writeRecords(collections(), json::DateForm::iso8601));
}

void ComposerStore::saveEnvironments() {
  save(File::environments, json::writeRecords(environments_, json::DateForm::iso8601));
}

void ComposerStore::saveFlows() { save(File::flows, json::writeRecords(flows(), json::DateForm::iso8601)); }

}  // namespace corvane
