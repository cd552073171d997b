#include "corvane/app/composer/ComposerStore.hpp"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <mutex>
#include <type_traits>

#include "corvane/app/composer/CaptureImport.hpp"
#include "corvane/app/composer/CollectionExport.hpp"
#include "corvane/app/composer/ComposerChecks.hpp"
#include "corvane/app/composer/CurlComposerTransport.hpp"
#include "corvane/app/composer/CurlImport.hpp"
#include "corvane/app/composer/FastJsonDocument.hpp"
#include "corvane/app/composer/FlowRunner.hpp"
#include "corvane/app/composer/PostmanImport.hpp"
#include "corvane/app/composer/PreparedRequest.hpp"

namespace corvane {
namespace {

using File = ComposerStorage::File;

// The records of one file; a file whose records do not decode is set aside and gives nothing.
// simdjson reads the text straight into the records first; whatever it cannot read the same way
// goes through nlohmann's tree, which reads or refuses it exactly as before and says why.
template <class T, class Decode, class SourceDecode>
auto read(const ComposerStorage& storage, File file, Decode decode, SourceDecode sourceDecode) -> std::optional<T> {
  const std::optional<std::string> text = storage.loadText(file);
  if (!text) return std::nullopt;
  if (const auto document = FastJsonDocument::parse(*text)) {
    if (const auto data = ComposerStorage::sourceData(*document)) {
      if (auto value = sourceDecode(*document, *data)) return std::move(*value);
    }
  }
  const std::optional<json::Value> data = storage.dataOf(file, *text);
  if (!data) return std::nullopt;
  auto value = decode(*data);
  if (!value) {
    storage.setAside(file, value.error().message);
    return std::nullopt;
  }
  return std::move(*value);
}

// The records of a source's array decoded by `decodeOne` (a node to its record, or nullopt) on a
// few threads at once, each over its own run of the same read-only document: the collections file
// runs to tens of megabytes, and its records cost more than its parse. Refuses exactly what
// listFrom refuses, since any element that fails fails all.
template <class T, class DecodeOne>
json::Result<std::vector<T>> listFromInParallel(const json::ReaderSource& source, json::ReaderSource::Node array,
                                                json::DateForm form, DecodeOne decodeOne) {
  constexpr std::size_t perThread = 128;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  if (source.kind(array) != json::ReaderSource::Kind::array) return json::listFrom<T>(source, array, form);
  const std::vector<json::ReaderSource::Node> items = source.elements(array);
  const std::size_t threads = std::max(std::size_t{1}, std::min({cores, std::size_t{4}, items.size() / perThread}));
  std::vector<std::optional<T>> decoded(items.size());
  std::atomic<bool> failed = false;
  // Each thread takes the next few records as it comes free, not a fixed share: on a busy machine
  // a thread that starts late or is set aside would otherwise hold up the whole load.
  constexpr std::size_t perTake = 8;
  std::atomic<std::size_t> next = 0;
  const auto decodeRuns = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t begin = next.fetch_add(perTake, std::memory_order_relaxed);
      if (begin >= items.size()) return;
      for (std::size_t i = begin; i < std::min(items.size(), begin + perTake); ++i) {
        std::optional<T> record = decodeOne(items[i]);
        if (!record) {
          failed = true;
          return;
        }
        decoded[i] = std::move(*record);
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(decodeRuns);
    decodeRuns();
  }
  if (failed) return std::unexpected(json::Error{"An element of the list is not a record."});
  std::vector<T> out;
  out.reserve(decoded.size());
  for (std::optional<T>& record : decoded) out.push_back(std::move(*record));
  return out;
}

ComposerCollection myRequests() {
  ComposerCollection first;
  first.name = "My requests";
  return first;
}

ComposerRunOutcome failedOutcome(std::string error) {
  ComposerRunOutcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

// Preparation, the exchange and the checks of one send, on its worker; touches no store.
ComposerRunOutcome runSend(const ComposerRequest& request, const VariableResolver& resolver,
                           const ComposerSecrets& secrets, ComposerTransport& transport,
                           const ComposerTransport::EventCallback& onEvent, ComposerCancel* cancel) {
  auto prepared = PreparedRequest::prepare(request, resolver, secrets, true);
  if (!prepared) return failedOutcome(prepared.error().description());
  ComposerRunOutcome outcome;
  auto response = transport.send(*prepared, request.options, onEvent, cancel);
  outcome.prepared = std::move(*prepared);
  if (!response) {
    outcome.error = response.error().kind == ComposerTransportError::Kind::cancelled ? std::string("Cancelled")
                                                                                     : response.error().description;
    return outcome;
  }
  for (const ComposerCheck& check : request.checks) {
    if (check.enabled) outcome.checks.push_back(evaluateCheck(check, *response, resolver));
  }
  outcome.saved = evaluateExtractions(request.extractions, *response);
  outcome.response = std::move(*response);
  return outcome;
}

// The keyring's answer a worker waits for; none when its send or run is cancelled first.
std::optional<std::string> awaitSecret(const std::shared_future<std::string>& answer, const ComposerCancel& cancel) {
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (cancel.isCancelled()) return std::nullopt;
  }
  return answer.get();
}

}  // namespace

// What a worker hands back goes through here: the store clears `receiver` before it goes, so no
// call is queued to a store that is gone (and Qt drops those queued before).
struct ComposerStore::Mailbox {
  std::mutex mutex;
  ComposerStore* receiver = nullptr;

  template <class F>
  void post(F&& call) {
    const std::lock_guard lock(mutex);
    if (!receiver) return;
    QMetaObject::invokeMethod(
        receiver, [store = receiver, call = std::forward<F>(call)]() mutable { call(store); }, Qt::QueuedConnection);
  }
};

ComposerStore::ComposerStore(ComposerStorage storage, ComposerSecretStorePtr secrets, QObject* parent)
    : QObject(parent),
      storage_(std::move(storage)),
      secrets_(std::move(secrets)),
      mailbox_(std::make_shared<Mailbox>()),
      webSocket_(new ComposerWebSocket(storage_.folder() / "cookies.txt", this)) {
  mailbox_->receiver = this;
  historyWriter_.setMaxThreadCount(1);
}

ComposerStore::~ComposerStore() {
  {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->receiver = nullptr;
  }
  if (sendCancel_) sendCancel_->cancel();
  if (flowCancel_) flowCancel_->cancel();
  for (Worker& worker : workers_) worker.thread.join();
  historyWriter_.waitForDone();
  // Writes and removals already asked for still reach the keyring.
  secretQueue_.reset();
}

ComposerTransportPtr ComposerStore::transport() {
  if (!transport_) {
    transport_ = std::make_shared<CurlComposerTransport>(
        CurlComposerTransport::Settings{storage_.folder() / "cookies.txt", std::nullopt});
  }
  return transport_;
}

void ComposerStore::joinFinishedWorkers() {
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
}

VariableResolver ComposerStore::variableResolver() const {
  VariableResolver resolver;
  resolver.layers.push_back(VariableResolver::layer(saved_));
  const auto active = std::find_if(environments_.begin(), environments_.end(), [&](const ComposerEnvironment& e) {
    return environmentID_ && e.id == *environmentID_;
  });
  resolver.layers.push_back(active == environments_.end() ? VariableResolver::Layer{}
                                                          : VariableResolver::layer(active->variables));
  const ComposerCollection* holding = draftSourceID_ ? collectionHolding(*draftSourceID_) : nullptr;
  resolver.layers.push_back(holding ? VariableResolver::layer(holding->variables) : VariableResolver::Layer{});
  resolver.dynamic = &VariableResolver::dynamicValue;
  return resolver;
}

const ComposerCollection* ComposerStore::collectionHolding(const Uuid& id) const {
  for (const ComposerCollection& collection : collections_) {
    const auto held = [&](const std::vector<ComposerRequest>& requests) {
      return std::any_of(requests.begin(), requests.end(), [&](const ComposerRequest& r) { return r.id == id; });
    };
    if (held(collection.requests)) return &collection;
    for (const ComposerFolder& folder : collection.folders) {
      if (held(folder.requests)) return &collection;
    }
  }
  return nullptr;
}

ComposerCollection* ComposerStore::collectionHolding(const Uuid& id) {
  return const_cast<ComposerCollection*>(std::as_const(*this).collectionHolding(id));
}

namespace {

const ComposerRequest* requestIn(const ComposerCollection& collection, const Uuid& id) {
  for (const ComposerRequest& request : collection.requests) {
    if (request.id == id) return &request;
  }
  for (const ComposerFolder& folder : collection.folders) {
    for (const ComposerRequest& request : folder.requests) {
      if (request.id == id) return &request;
    }
  }
  return nullptr;
}

}  // namespace

bool ComposerStore::isDraftSaved() const {
  if (!draftSourceID_) return false;
  const ComposerCollection* holding = collectionHolding(*draftSourceID_);
  if (!holding) return false;
  const ComposerRequest* stored = requestIn(*holding, *draftSourceID_);
  return stored && *stored == draft_;
}

void ComposerStore::setOutcome(std::optional<ComposerRunOutcome> outcome, std::optional<Date> fromHistory) {
  const bool changed = outcome != outcome_ || fromHistory != outcomeFromHistory_;
  outcome_ = std::move(outcome);
  outcomeFromHistory_ = fromHistory;
  if (changed) Q_EMIT outcomeChanged();
}

void ComposerStore::setSending(bool sending) {
  if (sending == isSending_) return;
  isSending_ = sending;
  Q_EMIT sendingChanged();
}

void ComposerStore::send() {
  loadIfNeeded();
  // The WebSocket session connects such a draft; it never goes through the HTTP transport.
  if (draft_.kind == ComposerRequestKind::websocket) return toggleWebSocket();
  cancelSend();
  joinFinishedWorkers();
  const ComposerRequest request = draft_;
  const VariableResolver resolver = variableResolver();
  // A secret already in memory goes with the send; otherwise the keyring queue reads it after
  // every change asked for before, and the send waits for that answer. A request without
  // authentication asks the keyring nothing.
  std::optional<std::string> known;
  std::shared_future<std::string> reading;
  if (request.auth.kind == ComposerAuthKind::none)
    known = std::string();
  else if (auto value = secret(request.auth.secretRef))
    known = std::move(*value);
  else
    reading = secretReads_.at(request.auth.secretRef).answer;

  setSending(true);
  setOutcome(std::nullopt);
  if (!liveEvents_.empty()) {
    liveEvents_.clear();
    Q_EMIT liveEventsChanged();
  }
  const std::uint64_t generation = ++sendGeneration_;
  auto cancel = std::make_shared<ComposerCancel>();
  sendCancel_ = cancel;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread(
      [request, resolver, known, reading, cancel, done, generation, transport = transport(), mailbox = mailbox_] {
        const std::optional<std::string> read = known ? known : awaitSecret(reading, *cancel);
        if (!read) {
          done->store(true);
          return;
        }
        const std::string& secret = *read;
        const FixedSecrets secrets(FixedSecrets::Table{{request.auth.secretRef, secret}});
        const ComposerTransport::EventCallback onEvent = [&](const StreamEvent& event) {
          mailbox->post([generation, event](ComposerStore* store) {
            if (generation != store->sendGeneration_ || !store->isSending_) return;
            store->liveEvents_.push_back(event);
            Q_EMIT store->liveEventsChanged();
          });
        };
        ComposerRunOutcome outcome = runSend(request, resolver, secrets, *transport, onEvent, cancel.get());
        mailbox->post([generation, outcome = std::move(outcome), request, secret](ComposerStore* store) mutable {
          store->finishSend(generation, std::move(outcome), request, secret);
        });
        done->store(true);
      });
  workers_.push_back({std::move(thread), std::move(done)});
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
      readSecret(draft_.auth.secretRef, [generation = draftGeneration_](ComposerStore* store) {
        if (store->webSocketWaitsForSecret_ != generation) return;
        store->webSocketWaitsForSecret_.reset();
        if (generation == store->draftGeneration_) store->toggleWebSocket();
      });
      return;
    }
    value = std::move(*known);
  }
  const FixedSecrets secrets(FixedSecrets::Table{{draft_.auth.secretRef, value}});
  auto prepared = PreparedRequest::prepare(draft_, variableResolver(), secrets, true);
  if (!prepared) return setOutcome(failedOutcome(prepared.error().description()));
  webSocket_->connect(*prepared, draft_.options.shareCookies, draft_.options.timeout);
}

void ComposerStore::finishSend(std::uint64_t generation, ComposerRunOutcome outcome, const ComposerRequest& request,
                               const std::string& secret) {
  if (generation != sendGeneration_ || !isSending_) return;
  sendCancel_.reset();
  std::vector<ComposerPair> saved = outcome.saved;
  const std::optional<std::string> known = secret.empty() ? std::nullopt : std::optional(secret);
  // The outcome on show is a copy, its request as sent masked as the history keeps it (the pane
  // shows it); this one goes to the history's writer.
  ComposerRunOutcome shown = outcome;
  if (shown.prepared) {
    ComposerRunOutcome sent;
    sent.prepared = std::move(shown.prepared);
    shown.prepared = ComposerStorage::redactedOutcome(std::move(sent), request, known).prepared;
  }
  setOutcome(std::move(shown));
  setSending(false);
  mergeSaved(saved);
  addHistory(request, std::move(outcome), known);
}

void ComposerStore::cancelSend() {
  if (!sendCancel_) return;
  sendCancel_->cancel();
  sendCancel_.reset();
  // Whatever the worker still hands back belongs to no send now.
  ++sendGeneration_;
  setSending(false);
  setOutcome(failedOutcome("Cancelled"));
}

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

ComposerSecretStore& ComposerStore::secretStore() {
  if (!secrets_) secrets_ = userSecretStore(storage_.folder() / "secrets");
  return *secrets_;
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
  setOutcome(std::nullopt);
  if (!liveEvents_.empty()) {
    liveEvents_.clear();
    Q_EMIT liveEventsChanged();
  }
}

void ComposerStore::editDraft(const std::function<void(ComposerRequest&)>& edit) {
  ComposerRequest next = draft_;
  edit(next);
  if (next == draft_) return;
  draft_ = std::move(next);
  draftKind_ = draft_.kind;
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
    if (collections_.empty()) collections_.push_back(myRequests());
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

void ComposerStore::keepSecret(const std::string& ref, const std::string& value) { writeSecret(ref, value, true); }

ComposerSecretQueue& ComposerStore::secretQueue() {
  if (!secretQueue_) {
    secretStore();
    secretQueue_ = std::make_unique<ComposerSecretQueue>(secrets_);
  }
  return *secretQueue_;
}

std::uint64_t ComposerStore::changeSecret(const std::string& ref) {
  // A read asked for before this change answers for the old value: a later lookup asks again.
  secretReads_.erase(ref);
  return secretChanges_[ref] = ++lastSecretChange_;
}

std::uint64_t ComposerStore::secretChange(const std::string& ref) const {
  const auto found = secretChanges_.find(ref);
  return found == secretChanges_.end() ? 0 : found->second;
}

void ComposerStore::keyringCallAnswered() {
  --keyringCalls_;
  Q_EMIT secretsChanged();
}

void ComposerStore::writeSecret(const std::string& ref, const std::string& value, bool remember) {
  const std::uint64_t change = changeSecret(ref);
  pendingSecrets_.erase(ref);
  if (remember)
    secretCache_[ref] = value;
  else
    secretCache_.erase(ref);
  ++keyringCalls_;
  secretQueue().post([ref, value, change, mailbox = mailbox_](ComposerSecretStore& keyring) {
    auto kept = keyring.setSecret(value, ref);
    mailbox->post([ref, value, change, kept = std::move(kept)](ComposerStore* store) {
      store->keyringCallAnswered();
      if (kept || change != store->secretChange(ref)) return;
      // Kept in memory rather than lost, and offered to the keyring again at the next save.
      store->pendingSecrets_[ref] = value;
      store->setLastError("Corvane could not keep the secret in " +
                          std::string(secretPlaceWords(store->secretPlace())) + ": " + kept.error());
    });
  });
}

void ComposerStore::copySecret(const std::string& from, const std::string& to) {
  if (auto known = secret(from)) {
    if (!known->empty()) writeSecret(to, *known, false);
    return;
  }
  // The read of `from` that secret() asked for runs first, so its answer is there for this call.
  const std::shared_future<std::string> read = secretReads_.at(from).answer;
  const std::uint64_t change = changeSecret(to);
  ++keyringCalls_;
  secretQueue().post([read, to, change, mailbox = mailbox_](ComposerSecretStore& keyring) {
    const std::string value = read.get();
    std::expected<void, std::string> kept;
    if (!value.empty()) kept = keyring.setSecret(value, to);
    mailbox->post([value, to, change, kept = std::move(kept)](ComposerStore* store) {
      store->keyringCallAnswered();
      if (kept || change != store->secretChange(to)) return;
      store->pendingSecrets_[to] = value;
      store->setLastError("Corvane could not keep the secret in " +
                          std::string(secretPlaceWords(store->secretPlace())) + ": " + kept.error());
    });
  });
}

void ComposerStore::removeSecret(const std::string& ref) {
  const std::uint64_t change = changeSecret(ref);
  pendingSecrets_.erase(ref);
  secretCache_.erase(ref);
  ++keyringCalls_;
  secretQueue().post([ref, change, mailbox = mailbox_](ComposerSecretStore& keyring) {
    auto removed = keyring.setSecret(std::nullopt, ref);
    mailbox->post([ref, change, removed = std::move(removed)](ComposerStore* store) {
      store->keyringCallAnswered();
      if (removed || change != store->secretChange(ref)) return;
      store->setLastError("Corvane could not remove the secret from " +
                          std::string(secretPlaceWords(store->secretPlace())) + ": " + removed.error());
    });
  });
}

std::shared_future<std::string> ComposerStore::readSecret(const std::string& ref,
                                                          std::function<void(ComposerStore*)> then) {
  if (const auto reading = secretReads_.find(ref); reading != secretReads_.end() && !then) {
    return reading->second.answer;
  }
  const std::uint64_t change = secretChange(ref);
  auto answer = std::make_shared<std::promise<std::string>>();
  std::shared_future<std::string> future = answer->get_future().share();
  secretReads_.insert_or_assign(ref, SecretRead{change, future});
  ++keyringCalls_;
  secretQueue().post(
      [ref, change, answer, then = std::move(then), mailbox = mailbox_](ComposerSecretStore& keyring) mutable {
        std::string value = keyring.secret(ref).value_or("");
        answer->set_value(value);
        mailbox->post([ref, change, value = std::move(value), then = std::move(then)](ComposerStore* store) {
          // Remembered unless the reference changed since the read was asked for, or the user typed
          // a value meanwhile.
          if (change == store->secretChange(ref)) {
            if (!store->pendingSecrets_.contains(ref)) store->secretCache_.try_emplace(ref, value);
            const auto reading = store->secretReads_.find(ref);
            if (reading != store->secretReads_.end() && reading->second.change == change) {
              store->secretReads_.erase(reading);
            }
          }
          store->keyringCallAnswered();
          if (then) then(store);
        });
      });
  return future;
}

std::optional<std::string> ComposerStore::secret(const std::string& ref) {
  if (const auto pending = pendingSecrets_.find(ref); pending != pendingSecrets_.end()) return pending->second;
  if (const auto known = secretCache_.find(ref); known != secretCache_.end()) return known->second;
  readSecret(ref);
  return std::nullopt;
}

void ComposerStore::setSecret(const std::string& value, const std::string& ref) {
  if (!draftSourceID_ && ref == draft_.auth.secretRef) {
    pendingSecrets_[ref] = value;
    return;
  }
  keepSecret(ref, value);
}

void ComposerStore::deleteRequest(const Uuid& id) {
  ComposerCollection* holding = collectionHolding(id);
  if (!holding) return;
  std::set<std::string> refs;
  for (const ComposerRequest& request : holding->allRequests()) {
    if (request.id == id) refs.insert(request.auth.secretRef);
  }
  holding->removeRequest(id);
  Q_EMIT collectionsChanged();
  if (draftSourceID_ == id) {
    draftSourceID_.reset();
    Q_EMIT draftChanged();
  }
  saveCollections();
  releaseUnnamedSecrets(std::move(refs));
}

void ComposerStore::deleteCollection(const Uuid& id) {
  std::set<std::string> refs;
  for (const ComposerCollection& collection : collections_) {
    if (collection.id != id) continue;
    for (const ComposerRequest& request : collection.allRequests()) refs.insert(request.auth.secretRef);
  }
  const bool removed = std::erase_if(collections_, [&](const ComposerCollection& c) { return c.id == id; }) > 0;
  if (collections_.empty()) collections_.push_back(myRequests());
  if (draftSourceID_ && !collectionHolding(*draftSourceID_)) {
    draftSourceID_.reset();
    Q_EMIT draftChanged();
  }
  if (removed) Q_EMIT collectionsChanged();
  // Written even when nothing went, so the file always says what the sidebar shows.
  saveCollections();
  releaseUnnamedSecrets(std::move(refs));
}

void ComposerStore::openRequest(const Uuid& id) {
  const ComposerCollection* holding = collectionHolding(id);
  if (!holding) return;
  setDraft(*requestIn(*holding, id), id);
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

void ComposerStore::duplicateRequest(const Uuid& id) {
  ComposerCollection* holding = collectionHolding(id);
  if (!holding) return;
  const ComposerRequest source = *requestIn(*holding, id);
  ComposerRequest copy = source;
  copy.id = Uuid::random();
  copy.name += " copy";
  copy.auth.secretRef = Uuid::random().text();
  // The copy's secret is its own from the start: changing one never changes the other.
  copySecret(source.auth.secretRef, copy.auth.secretRef);
  auto folder = std::find_if(holding->folders.begin(), holding->folders.end(), [&](const ComposerFolder& f) {
    return std::any_of(f.requests.begin(), f.requests.end(), [&](const ComposerRequest& r) { return r.id == id; });
  });
  const bool topLevel = std::any_of(holding->requests.begin(), holding->requests.end(),
                                    [&](const ComposerRequest& r) { return r.id == id; });
  (topLevel || folder == holding->folders.end() ? holding->requests : folder->requests).push_back(std::move(copy));
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::renameRequest(const Uuid& id, const std::string& name) {
  ComposerCollection* holding = collectionHolding(id);
  if (!holding) return;
  ComposerRequest renamed = *requestIn(*holding, id);
  renamed.name = name;
  holding->replace(renamed);
  if (draftSourceID_ == id) {
    draft_.name = name;
    Q_EMIT draftChanged();
  }
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::openHistoryEntry(const ComposerHistoryEntry& entry) {
  ComposerRequest request = entry.request;
  std::optional<Uuid> source;
  if (collectionHolding(request.id))
    source = request.id;
  else
    request.id = Uuid::random();
  setDraft(std::move(request), source);
  std::optional<ComposerRunOutcome> stored = historyOutcome(entry.id);
  const std::optional<Date> from = stored ? std::optional(entry.date) : std::nullopt;
  setOutcome(std::move(stored), from);
}

void ComposerStore::newCollection(const std::string& name) {
  loadIfNeeded();
  ComposerCollection collection;
  collection.name = name;
  collections_.push_back(std::move(collection));
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::updateCollection(const ComposerCollection& collection) {
  const auto found = std::find_if(collections_.begin(), collections_.end(),
                                  [&](const ComposerCollection& c) { return c.id == collection.id; });
  if (found == collections_.end()) return;
  *found = collection;
  Q_EMIT collectionsChanged();
  saveCollections();
}

void ComposerStore::addFolder(const std::string& name, const Uuid& collectionID) {
  const auto found = std::find_if(collections_.begin(), collections_.end(),
                                  [&](const ComposerCollection& c) { return c.id == collectionID; });
  if (found == collections_.end()) return;
  ComposerFolder folder;
  folder.name = name;
  found->folders.push_back(std::move(folder));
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
      if (!value.empty()) writeSecret(ref, value, false);
    }
    collection = std::move(postman->collection);
  }
  if (std::any_of(collections_.begin(), collections_.end(),
                  [&](const ComposerCollection& c) { return c.id == collection->id; })) {
    collection->id = Uuid::random();
  }
  std::string name = collection->name;
  collections_.push_back(std::move(*collection));
  Q_EMIT collectionsChanged();
  saveCollections();
  return name;
}

std::expected<std::string, std::string> ComposerStore::exportCollection(const Uuid& id) const {
  const auto found =
      std::find_if(collections_.begin(), collections_.end(), [&](const ComposerCollection& c) { return c.id == id; });
  if (found == collections_.end()) return std::unexpected(std::string("The collection no longer exists."));
  return CollectionExport{.collection = *found}.encoded();
}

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

void ComposerStore::saveEnvironments() {
  save(File::environments, json::writeRecords(environments_, json::DateForm::iso8601));
}

std::expected<void, ComposerImportError> ComposerStore::importCurl(std::string_view command) {
  loadIfNeeded();
  auto parsed = CurlImport::parse(command);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string ref = parsed->request.auth.secretRef;
  setDraft(std::move(parsed->request), std::nullopt);
  if (parsed->secret) pendingSecrets_[ref] = *parsed->secret;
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
  if (converted->secret) pendingSecrets_[ref] = *converted->secret;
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

void ComposerStore::releaseUnnamedSecrets(std::set<std::string> refs) {
  // Collections imported again share references, and the history, the flows and the draft may still
  // send them.
  refs.erase(draft_.auth.secretRef);
  for (const ComposerCollection& collection : collections_) {
    for (const ComposerRequest& request : collection.allRequests()) refs.erase(request.auth.secretRef);
  }
  for (const ComposerHistoryEntry& entry : history_) refs.erase(entry.request.auth.secretRef);
  // A flow step's own copy of a request sends its secret too.
  for (const ComposerFlow& flow : flows_) {
    for (const FlowStep& step : flow.steps) {
      if (step.inlineRequest) refs.erase(step.inlineRequest->auth.secretRef);
    }
  }
  for (const std::string& ref : refs) removeSecret(ref);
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
  const auto sourceList = []<class T>(std::type_identity<T>) {
    return [](const json::ReaderSource& source, json::ReaderSource::Node data) {
      return json::listFrom<T>(source, data, json::DateForm::iso8601);
    };
  };
  constexpr std::type_identity<ComposerCollection> collectionType;
  auto collections = read<std::vector<ComposerCollection>>(
      storage_, File::collections, list(collectionType),
      [](const FastJsonDocument& document, json::ReaderSource::Node data) {
        // Straight from the document where that reading takes the collection, else through a Reader.
        return listFromInParallel<ComposerCollection>(
            document, data, json::DateForm::iso8601,
            [&](json::ReaderSource::Node item) -> std::optional<ComposerCollection> {
              if (std::optional<ComposerCollection> direct = document.collection(item)) return direct;
              json::Result<ComposerCollection> read =
                  json::from<ComposerCollection>(document, item, json::DateForm::iso8601);
              if (!read) return std::nullopt;
              return std::move(*read);
            });
      });
  if (collections) collections_ = std::move(*collections);
  if (collections_.empty()) collections_.push_back(myRequests());
  constexpr std::type_identity<ComposerHistoryEntry> historyType;
  auto history =
      read<std::vector<ComposerHistoryEntry>>(storage_, File::history, list(historyType), sourceList(historyType));
  if (history) history_ = std::move(*history);
  if (history_.size() > historyLimit) history_.resize(historyLimit);
  constexpr std::type_identity<ComposerEnvironment> environmentType;
  auto environments = read<std::vector<ComposerEnvironment>>(storage_, File::environments, list(environmentType),
                                                             sourceList(environmentType));
  // The defaults live in memory only until an environment is edited.
  environments_ = environments ? std::move(*environments) : ComposerEnvironment::defaults();
  constexpr std::type_identity<ComposerFlow> flowType;
  auto flows = read<std::vector<ComposerFlow>>(storage_, File::flows, list(flowType), sourceList(flowType));
  if (flows) flows_ = std::move(*flows);
  const std::optional<ComposerState> state = read<ComposerState>(
      storage_, File::state,
      [](const json::Value& data) { return json::from<ComposerState>(data, json::DateForm::iso8601); },
      [](const json::ReaderSource& source, json::ReaderSource::Node data) {
        return json::from<ComposerState>(source, data, json::DateForm::iso8601);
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
  historyWriter_.start(
      [this, outcome = std::move(outcome), request, secret, id = entry.id, keeping = std::move(keeping)]() mutable {
        const ComposerRunOutcome stored = ComposerStorage::redactedOutcome(std::move(outcome), request, secret);
        if (auto written = storage_.writeHistoryOutcome(stored, id); !written) {
          // The store outlives its writer (it waits for it), and a queued call to a deleted object is
          // dropped.
          QMetaObject::invokeMethod(
              this, [this, error = written.error()] { setLastError("Could not save the history entry: " + error); },
              Qt::QueuedConnection);
        }
        storage_.pruneHistory(keeping);
      });
  if (!dropped.empty()) releaseUnnamedSecrets(std::move(dropped));
}

void ComposerStore::finishHistoryWrites() const { historyWriter_.waitForDone(); }

std::optional<ComposerRunOutcome> ComposerStore::historyOutcome(const Uuid& id) const {
  finishHistoryWrites();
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
  // After the files under way, which it removes too.
  finishHistoryWrites();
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
  saveFlows();
}

void ComposerStore::saveFlows() { save(File::flows, json::writeRecords(flows_, json::DateForm::iso8601)); }

void ComposerStore::updateFlow(const ComposerFlow& flow) {
  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == flow.id; });
  if (found == flows_.end() || *found == flow) return;
  *found = flow;
  Q_EMIT flowsChanged();
  saveFlows();
}

void ComposerStore::deleteFlow(const Uuid& id) {
  loadIfNeeded();
  if (std::erase_if(flows_, [&](const ComposerFlow& f) { return f.id == id; }) > 0) Q_EMIT flowsChanged();
  if (selectedFlowID_ == id) {
    setSelectedFlowID(flows_.empty() ? std::nullopt : std::optional(flows_.front().id));
  }
  saveFlows();
}

void ComposerStore::addStep(const Uuid& flowID, const Uuid& requestID) {
  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == flowID; });
  if (found == flows_.end()) return;
  FlowStep step;
  step.requestRef = requestID;
  found->steps.push_back(std::move(step));
  Q_EMIT flowsChanged();
  saveFlows();
}

const ComposerRequest* ComposerStore::request(const Uuid& id) const {
  const ComposerCollection* holding = collectionHolding(id);
  return holding ? requestIn(*holding, id) : nullptr;
}

std::expected<std::string, std::string> ComposerStore::exportFlow(const Uuid& id) const {
  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == id; });
  if (found == flows_.end()) return std::unexpected(std::string("The flow no longer exists."));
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
  const Uuid id = flow.id;
  flows_.push_back(std::move(flow));
  Q_EMIT flowsChanged();
  setSelectedFlowID(id);
  saveFlows();
  return {};
}

void ComposerStore::runFlow(const Uuid& id) {
  if (runningFlowID_) return;
  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == id; });
  if (found == flows_.end()) return;
  joinFinishedWorkers();
  const ComposerFlow flow = *found;

  // The flow's own environment, else the active one; one that no longer exists means none, never
  // a fall-back to the active environment.
  const std::optional<Uuid> environmentID = flow.environmentID ? flow.environmentID : environmentID_;
  const auto environment = std::find_if(environments_.begin(), environments_.end(), [&](const ComposerEnvironment& e) {
    return environmentID && e.id == *environmentID;
  });
  const ComposerCollection* collection = nullptr;
  if (flow.collectionID) {
    const auto named = std::find_if(collections_.begin(), collections_.end(),
                                    [&](const ComposerCollection& c) { return c.id == *flow.collectionID; });
    if (named != collections_.end()) collection = &*named;
  }
  for (const FlowStep& step : flow.steps) {
    if (collection) break;
    if (step.requestRef) collection = collectionHolding(*step.requestRef);
  }

  std::map<Uuid, ComposerRequest> requests;
  std::vector<std::string> refs;
  const auto needsSecret = [&](const ComposerRequest& r) {
    if (r.auth.kind != ComposerAuthKind::none) refs.push_back(r.auth.secretRef);
  };
  for (const FlowStep& step : flow.steps) {
    if (step.requestRef) {
      if (const ComposerRequest* saved = request(*step.requestRef)) {
        requests.try_emplace(*step.requestRef, *saved);
        needsSecret(*saved);
      }
    }
    if (step.inlineRequest) needsSecret(*step.inlineRequest);
  }
  // Secrets already in memory go with the run; the rest the keyring queue reads and the worker
  // waits for, so an unlock prompt never holds the window.
  FixedSecrets::Table known;
  std::vector<std::pair<std::string, std::shared_future<std::string>>> unknown;
  for (const std::string& ref : refs) {
    if (auto value = secret(ref))
      known.insert_or_assign(ref, std::move(*value));
    else
      unknown.emplace_back(ref, secretReads_.at(ref).answer);
  }

  std::optional<std::string> environmentName;
  VariableResolver::Layer environmentValues;
  if (environment != environments_.end()) {
    environmentName = environment->name;
    environmentValues = VariableResolver::layer(environment->variables);
  }
  const VariableResolver::Layer collectionValues =
      collection ? VariableResolver::layer(collection->variables) : VariableResolver::Layer{};
  const VariableResolver::Layer savedValues = VariableResolver::layer(saved_);

  runningFlowID_ = flow.id;
  liveRun_.clear();
  Q_EMIT runningFlowChanged();
  Q_EMIT liveRunChanged();
  auto cancel = std::make_shared<ComposerCancel>();
  flowCancel_ = cancel;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([flow, environmentName, environmentValues, collectionValues, savedValues, requests, known, unknown,
                      cancel, done, transport = transport(), mailbox = mailbox_]() mutable {
    // A run stopped while the keyring is asked sends nothing; its steps are skipped as cancelled.
    for (const auto& [ref, answer] : unknown) {
      auto value = awaitSecret(answer, *cancel);
      known.insert_or_assign(ref, value.value_or(""));
      if (!value) break;
    }
    const FixedSecrets secrets(std::move(known));
    const FlowRunner runner{transport.get(), &secrets, &VariableResolver::dynamicValue};
    FlowRunner::Result result = runner.run(
        flow, environmentName, environmentValues, collectionValues, savedValues, requests,
        [&](const FlowStepRecord& record) {
          mailbox->post([record](ComposerStore* store) {
            store->liveRun_.insert_or_assign(record.stepID, record);
            Q_EMIT store->liveRunChanged();
          });
        },
        cancel.get());
    mailbox->post([result = std::move(result)](ComposerStore* store) mutable {
      store->finishFlowRun(std::move(result.run), result.carried);
    });
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

void ComposerStore::stopFlow() {
  if (flowCancel_) flowCancel_->cancel();
}

void ComposerStore::finishFlowRun(FlowRunRecord run, const VariableResolver::Layer& carried) {
  const Uuid flowID = *runningFlowID_;
  runningFlowID_.reset();
  flowCancel_.reset();
  for (const FlowStepRecord& record : run.steps) liveRun_.insert_or_assign(record.stepID, record);
  Q_EMIT runningFlowChanged();
  Q_EMIT liveRunChanged();

  // Only what is new or changed is saved; the carried table is ordered by name already.
  const VariableResolver::Layer current = VariableResolver::layer(saved_);
  std::vector<ComposerPair> changed;
  for (const auto& [name, value] : carried) {
    const auto known = current.find(name);
    if (known == current.end() || known->second != value) changed.push_back({Uuid::random(), name, value, true});
  }
  mergeSaved(changed);

  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == flowID; });
  // A flow deleted during its run loses the run.
  if (found == flows_.end()) return;
  found->runs.insert(found->runs.begin(), std::move(run));
  if (found->runs.size() > flowRunLimit) found->runs.resize(flowRunLimit);
  Q_EMIT flowsChanged();
  saveFlows();
}

void ComposerStore::setDraftKind(ComposerRequestKind kind) {
  if (kind == draftKind_ && kind == draft_.kind) return;
  draftKind_ = kind;
  draft_.kind = kind;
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
  // Nothing is written before the first load, so no file is overwritten unread.
  if (!loaded_) return;
  if (auto saved = storage_.save(file, data); !saved) {
    setLastError("Could not save " + std::string(ComposerStorage::fileName(file)) + ": " + saved.error());
  }
}

}  // namespace corvane
