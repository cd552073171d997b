#include "FilterRequestDispatch.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "SettingsJudgement.hpp"
#include "corvane/filter/PromptAnswerRule.hpp"
#include "corvane/filter/ProtectionWeakening.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/IpcFrame.hpp"
#include "corvane/shared/protocol/FilterCall.hpp"
#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

namespace {

std::string pidText(std::int32_t pid) { return std::to_string(pid); }

json::Value replyFrame(std::int64_t id, json::Value reply) {
  json::Value frame = json::Value::object();
  frame["id"] = id;
  frame["reply"] = std::move(reply);
  return frame;
}

// A record as its reply value; empty data when it cannot be written.
template <class Record>
json::Value replyValue(const Record& record) {
  json::Result<json::Value> value = json::encode([&] { return json::to(record); });
  return value ? std::move(*value) : json::Value();
}

// Rules as their reply or event value, dates as seconds since 2001; no rules when they cannot be
// written.
json::Value rulesValue(const std::vector<Rule>& rules) {
  json::Result<json::Value> value =
      json::encode([&] { return json::writeRecords(rules, json::DateForm::referenceSeconds); });
  return value ? std::move(*value) : json::Value::array();
}

// The CAStatus, with the failure's text when the action failed; empty data when it cannot be
// written.
json::Value authorityReply(const InspectorAuthorityAnswer& answer) {
  json::Result<json::Value> value = json::encode([&] { return json::to(answer.status); });
  if (!value) return json::Value();
  if (answer.failure) (*value)[std::string(inspectorAuthorityFailureKey)] = *answer.failure;
  return std::move(*value);
}

// Requests whose work can take long (reading, hashing and syncing up to 512 MiB, or compiling a
// large list): they run on the blocklist queue, in order among themselves.
bool isBlocklistWork(FilterRequest request) {
  return request == FilterRequest::updateBlocklistIndexSha256WithReply ||
         request == FilterRequest::updateTrackerListWithReply;
}

// Requests whose change is judged for weakening; one client's are applied in the order sent.
bool changesProtection(FilterRequest request) {
  switch (request) {
    case FilterRequest::updateRulesWithReply:
    case FilterRequest::updateOrganizationRulesWithReply:
    case FilterRequest::updateSettingsWithReply:
    case FilterRequest::addSessionRuleWithReply:
    case FilterRequest::updateInboundBlocksWithReply:
    case FilterRequest::inspectorCAWithReply:
    case FilterRequest::appGoodbyeWithReply: return true;
    default: return false;
  }
}

}  // namespace

void FilterRequestDispatch::reply(std::int64_t id, json::Value value) const {
  auto server = server_.lock();
  if (!server) return;
  std::expected<IpcFrameBytes, IpcError> bytes = encodeIpcFrame(replyFrame(id, std::move(value)));
  if (!bytes) {
    server->log_.error("replying to client pid " + pidText(pid_) + " failed: " + bytes.error().message);
    return;
  }
  server->loop_->post([connection = connection_, bytes = std::move(*bytes)] {
    if (auto open = connection.lock()) open->send(bytes);
  });
}

void FilterRequestDispatch::guarded(const std::function<void()>& work) const {
  try {
    work();
  } catch (const std::exception& failure) {
    if (auto server = server_.lock()) {
      server->log_.fault("closing the connection of client pid " + pidText(pid_) +
                         ": serving its request failed: " + failure.what());
    }
    if (auto connection = connection_.lock()) connection->close();
  }
}

void FilterRequestDispatch::handle(IpcMessage& message) {
  auto server = server_.lock();
  if (!server) return;
  auto held = std::make_shared<IpcMessage>(std::move(message));
  server->requests_->post([self = shared_from_this(), held] { self->guarded([&] { self->serveFrame(held); }); });
}

void FilterRequestDispatch::serveFrame(const std::shared_ptr<IpcMessage>& message) {
  json::Result<Frame> frame = json::decode(
      [&] { return json::Codec<Frame>::read(json::Reader(message->body), json::DateForm::referenceSeconds); });
  if (!frame) return;
  const auto* request = frame->as<Frame::Request>();
  const auto* oneWay = frame->as<Frame::Message>();
  if (!request && !oneWay) return;

  json::Result<const FilterRequestSchema*> checked = checkFilterCall(*frame);
  if (!checked) {
    auto server = server_.lock();
    if (server) {
      server->log_.error("request from client pid " + pidText(pid_) +
                         " refused: " + escapedForLog(checked.error().message));
    }
    if (request) {
      const FilterRequestSchema* known = findFilterRequest(request->method);
      std::optional<json::Value> neutral = known ? neutralReplyValue(*known) : std::nullopt;
      reply(request->id, neutral.value_or(json::Value()));
    }
    return;
  }
  const FilterRequestSchema* schema = *checked;
  const std::optional<std::int64_t> id = request ? std::optional(request->id) : std::nullopt;
  // Taken here, so work queued before the connection's end still finds it.
  IpcConnectionPtr connection = connection_.lock();
  std::vector<json::Value> args =
      std::move(request ? std::get<Frame::Request>(frame->value).args : std::get<Frame::Message>(frame->value).args);
  auto work = [self = shared_from_this(), schema, id, message, connection, args = std::move(args)] {
    // Decoded once, here, on the queue that serves it: what lies past this sees the records only.
    json::Result<FilterCall> call = decodeFilterCall(*schema, args);
    Served served = std::optional<json::Value>();
    if (call)
      served = self->serve(*call, message->files, connection, id);
    else
      self->serveUndecodable(*schema);
    auto* value = std::get_if<std::optional<json::Value>>(&served);
    if (!value || !id) return;
    self->reply(*id, *value ? std::move(**value) : neutralReplyValue(*schema).value_or(json::Value()));
  };
  if (!isBlocklistWork(schema->request)) {
    if (awaitingAuthorization_ && changesProtection(schema->request)) {
      heldChanges_.push_back(std::move(work));
      return;
    }
    work();
    return;
  }
  auto server = server_.lock();
  if (!server) return;
  server->blocklistWork_->post([self = shared_from_this(), work = std::move(work)] { self->guarded(work); });
}

bool FilterRequestDispatch::permitted(const FilterRequestSchema& schema, XPCServer& server,
                                      std::string_view action) const {
  CLIPermissions permissions;
  if (role_ == XPCClientRole::cli) {
    const FilterSettings settings = server.options_.provider->settings();
    permissions = CLIPermissions{settings.inspectorFromCLI, settings.answerPromptsFromCLI};
  }
  switch (callPermission(schema.request, role_, permissions, action)) {
    case CallPermission::granted:
    case CallPermission::grantedInspectorOnly:
    case CallPermission::grantedIfUnrelated: return true;
    case CallPermission::refusedNotApp: refuse(schema); return false;
    case CallPermission::refusedInspector: refuseInspector(schema.logName); return false;
    case CallPermission::refusedPromptAnswer: return false;
  }
  return false;
}

void FilterRequestDispatch::refuse(const FilterRequestSchema& schema) const {
  if (auto server = server_.lock()) {
    server->log_.fault(std::string(schema.logName) + " refused: client pid " + pidText(pid_) +
                       " is not recognised as the Corvane app");
  }
}

void FilterRequestDispatch::refuseInspector(std::string_view logName) const {
  if (auto server = server_.lock()) {
    server->log_.notice(std::string(logName) + " refused: corvanectl pid " + pidText(pid_) +
                        " may not change the Inspector unless the owner turns that on in Corvane");
  }
}

void FilterRequestDispatch::serveUndecodable(const FilterRequestSchema& schema) {
  // A settings update is read before its caller is judged, and an answer is dropped unread; every
  // other request is judged first, so a caller that may not make it hears so whatever it sent.
  if (schema.callers == CallerRule::settingsUpdate || schema.callers == CallerRule::promptAnswer) return;
  if (auto server = server_.lock()) (void)permitted(schema, *server);
}

FilterRequestDispatch::Served FilterRequestDispatch::serve(const FilterCall& call, std::vector<IpcFileHandle>& files,
                                                           const IpcConnectionPtr& connection,
                                                           std::optional<std::int64_t> id) {
  const FilterRequestSchema& schema = corvane::schema(call.request);
  if (updateLockOnly_) {
    auto server = server_.lock();
    return server ? serveUpdateLockOnly(*server, call) : Served(std::optional<json::Value>());
  }
  // The version and the Inspector do not depend on the server's state.
  if (call.request == FilterRequest::fetchFilterVersionWithReply) {
    auto server = server_.lock();
    return server ? json::Value(server->options_.filterVersion) : json::Value("");
  }
  auto server = server_.lock();
  if (!server || !connection) return std::nullopt;
  RulesProviding& provider = *server->options_.provider;
  const Date now = server->options_.clock->now();

  switch (call.request) {
    case FilterRequest::registerWithReply: return registerClient(*server, connection);
    case FilterRequest::fetchRulesWithReply: return rulesValue(provider.rules());
    case FilterRequest::updateRulesWithReply:
      if (!permitted(schema, *server)) return std::nullopt;
      return updateRules(*server, schema, std::get<FilterCall::UpdateRules>(call.arguments).rules, id, connection);
    case FilterRequest::updateOrganizationRulesWithReply:
      if (!permitted(schema, *server)) return std::nullopt;
      return updateRules(*server, schema, std::get<FilterCall::UpdateOrganizationRules>(call.arguments).rules, id,
                         connection);
    case FilterRequest::fetchSettingsWithReply: return replyValue(provider.settings());
    case FilterRequest::updateSettingsWithReply:
      return updateSettings(*server, std::get<FilterCall::UpdateSettings>(call.arguments).settings, id, connection);
    case FilterRequest::respondToPromptDecision:
      // A prompt answer stays one click: never asked about.
      respondToPrompt(*server, std::get<FilterCall::RespondToPrompt>(call.arguments));
      return std::nullopt;
    case FilterRequest::updateTrackerListWithReply:
      if (!permitted(schema, *server)) return std::nullopt;
      return updateTrackerList(*server, std::get<FilterCall::UpdateTrackerList>(call.arguments).hosts, id, connection);
    case FilterRequest::updateInboundBlocksWithReply:
      if (!permitted(schema, *server)) return std::nullopt;
      return updateInboundBlocks(*server, std::get<FilterCall::UpdateInboundBlocks>(call.arguments).entries, id,
                                 connection);
    case FilterRequest::addSessionRuleWithReply: {
      if (!permitted(schema, *server)) return std::nullopt;
      const Rule& rule = std::get<FilterCall::AddSessionRule>(call.arguments).rule;
      std::optional<std::string> weakening = sessionRuleWeakening(rule, now);
      RulesProvidingPtr kept = server->options_.provider;
      return applyUnlessWeakening(
          *server, schema, id, connection,
          [weakening] {
            return Judgement{weakening, {}};
          },
          [kept, rule] { return Served(json::Value(kept->addSessionRule(rule))); });
    }
    case FilterRequest::updateBlocklistIndexSha256WithReply:
      return updateBlocklistIndex(*server, std::get<FilterCall::UpdateBlocklistIndex>(call.arguments), files, id,
                                  connection);
    case FilterRequest::appCheckInWithReply: {
      if (!permitted(schema, *server)) return std::nullopt;
      // The crash watch follows the instance that answers: another one's check-in would make the
      // answering one's end no loss.
      if (anotherInstanceAnswers(*server, schema.logName)) return std::nullopt;
      WatchdogPtr dog = server->watchdog();
      if (!dog) return std::nullopt;
      // A check-in lifts a crash block engaged since the application stopped, and any program of
      // the owner's can start a genuine application for that: the owner authorizes the lift, asked
      // once a connection (the application checks in every 20 s); refused, nothing is lifted.
      // While another change of this client's waits for its answer, the lift waits for the next
      // check-in.
      if (connection->peer().uid != 0 && dog->isBlocking()) {
        if (crashBlockLiftAsked_ || awaitingAuthorization_) {
          server->log_.notice(std::string(schema.logName) + " lifts no crash block for client pid " + pidText(pid_) +
                              ": " +
                              (crashBlockLiftAsked_ ? "not authorized on this connection" : "another change waits"));
          return std::nullopt;
        }
        crashBlockLiftAsked_ = true;
      }
      std::weak_ptr<XPCServer> weakServer = server;
      std::weak_ptr<IpcConnection> weakConnection = connection;
      return applyUnlessWeakening(
          *server, schema, id, connection,
          [dog] {
            if (!dog->isBlocking()) return Judgement{};
            return Judgement{std::string("a check-in that lifts the crash block engaged since the application stopped"),
                             {}};
          },
          [weakServer, weakConnection, dog]() -> Served {
            const IpcConnectionPtr still = weakConnection.lock();
            const auto owner = weakServer.lock();
            if (owner && still) owner->noteCheckIn(still.get());
            CrashWatchStatus status = dog->appCheckIn();
            // Whether this client's network scan can pass: the filter's own reading, never the client's.
            status.lanScanPasses =
                owner && still && owner->options_.lanScanPasses && owner->options_.lanScanPasses(still->peer());
            json::Result<json::Value> value = json::encode([&] { return json::to(status); });
            if (!value) return std::optional<json::Value>();
            return std::optional<json::Value>(std::move(*value));
          });
    }
    case FilterRequest::appGoodbyeWithReply: {
      if (!permitted(schema, *server)) return std::nullopt;
      if (anotherInstanceAnswers(*server, schema.logName)) return std::nullopt;
      WatchdogPtr dog = server->watchdog();
      if (!dog) return std::nullopt;
      // A goodbye keeps the crash block from engaging when the application ends. The application
      // cannot tell the owner's quit from one another program of the owner's set off (the tray's
      // menu over the session bus, accessibility, synthesised input), so while the response is
      // block the owner authorizes it; refused, the check-in stays and the end counts as a crash.
      RulesProvidingPtr provider = server->options_.provider;
      std::weak_ptr<XPCServer> weakServer = server;
      std::weak_ptr<IpcConnection> weakConnection = connection;
      return applyUnlessWeakening(
          *server, schema, id, connection,
          [provider] {
            if (provider->settings().crashResponse != CrashResponse::block) return Judgement{};
            return Judgement{std::string("a quit that keeps the crash block from engaging"), {}};
          },
          [weakServer, weakConnection, dog] {
            const IpcConnectionPtr still = weakConnection.lock();
            if (const auto owner = weakServer.lock(); owner && still) {
              owner->clearCheckIn(still.get());
              owner->options_.clients->releaseAppRole(still.get());
            }
            dog->appGoodbye();
            return Served(json::Value(true));
          });
    }
    case FilterRequest::inspectorCAWithReply:
    case FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply:
    case FilterRequest::fetchInspectorRuleStateWithReply:
    case FilterRequest::resolveInspectorPauseDecisionWithReply: return inspector(*server, call, id, connection);
    case FilterRequest::fetchFilterVersionWithReply: break;
  }
  return std::nullopt;
}

FilterRequestDispatch::Served FilterRequestDispatch::applyUnlessWeakening(XPCServer& server,
                                                                          const FilterRequestSchema& schema,
                                                                          std::optional<std::int64_t> id,
                                                                          const IpcConnectionPtr& connection,
                                                                          Classifier classify, Change change) {
  // Root can rewrite the filter's files anyway: asking would guard nothing.
  if (connection->peer().uid == 0) return change();
  Judgement judged = classify();
  if (!judged.weakening) return change();
  const std::string& weakening = *judged.weakening;
  if (!id) return std::nullopt;
  AuthorizationSubject subject;
  subject.pid = pid_;
  subject.uid = connection->peer().uid;
  // The start time names this run of the process, so a pid that changed hands is not asked about.
  const std::optional<AuditToken> token = server.options_.identities->auditToken(pid_);
  if (!token) {
    refuseWeakening(server, schema, "the process of client pid " + pidText(pid_) + " could not be named");
    return std::nullopt;
  }
  subject.startTime = token->startTime;
  server.log_.notice(std::string(schema.logName) + " weakens protection (" + weakening +
                     "): asking the system to authorize client pid " + pidText(pid_));
  std::weak_ptr<ThreadScheduler> queue = server.requests_;
  awaitingAuthorization_ = true;
  server.options_.authorization->check(
      std::move(subject), weakenProtectionAction,
      [self = shared_from_this(), queue, schema = &schema, requestID = *id, basis = std::move(judged.basis),
       classify = std::move(classify), change = std::move(change)](AuthorizationAnswer answer) mutable {
        // Back on the request queue, which may no longer exist; the server is not held here, so it
        // is never let go of on the check's thread.
        if (std::shared_ptr<ThreadScheduler> requests = queue.lock()) {
          requests->post([self, schema, requestID, answer = std::move(answer), basis = std::move(basis),
                          classify = std::move(classify), change = std::move(change)] {
            self->guarded([&] { self->finishAuthorized(*schema, requestID, answer, basis, classify, change); });
            self->releaseHeldChanges();
          });
        }
      });
  return Deferred{};
}

void FilterRequestDispatch::releaseHeldChanges() {
  awaitingAuthorization_ = false;
  while (!awaitingAuthorization_ && !heldChanges_.empty()) {
    std::function<void()> work = std::move(heldChanges_.front());
    heldChanges_.pop_front();
    guarded(work);
  }
}

void FilterRequestDispatch::finishAuthorized(const FilterRequestSchema& schema, std::int64_t id,
                                             const AuthorizationAnswer& answer, const Basis& basis,
                                             const Classifier& classify, const Change& change) {
  auto server = server_.lock();
  IpcConnectionPtr connection = connection_.lock();
  // Its connection ended while the user was asked: nobody waits for the reply, and the change goes with it.
  if (!server || !connection || !connection->isOpen()) return;
  if (!answer.authorized()) {
    refuseWeakening(*server, schema, answer.reason);
    reply(id, neutralReplyValue(schema).value_or(json::Value()));
    return;
  }
  // What is in force may have changed while the user was asked: the change must weaken no more than
  // what was authorized.
  if (Judgement now = classify(); now.weakening && now.basis != basis) {
    refuseWeakening(
        *server, schema,
        "what is in force changed while the change waited for authorization (" + *now.weakening + "); send it again");
    reply(id, neutralReplyValue(schema).value_or(json::Value()));
    return;
  }
  server->log_.info(std::string(schema.logName) + " authorized for client pid " + pidText(pid_));
  Served served = change();
  if (auto* value = std::get_if<std::optional<json::Value>>(&served)) {
    reply(id, *value ? std::move(**value) : neutralReplyValue(schema).value_or(json::Value()));
  }
}

FilterRequestDispatch::Served FilterRequestDispatch::guardTrackers(
    XPCServer& server, const FilterRequestSchema& schema, std::optional<std::int64_t> id,
    const IpcConnectionPtr& connection, std::optional<std::string> weakening,
    std::shared_ptr<const TrackerBlocklist> judgedAgainst, std::function<json::Value()> change) {
  if (connection->peer().uid == 0 || !weakening) return change();
  if (!id) return std::nullopt;
  RulesProvidingPtr provider = server.options_.provider;
  std::weak_ptr<XPCServer> weakServer = server_;
  // Back on the blocklist queue once allowed, where the tracker state changes in order.
  Change applyLater = [self = shared_from_this(), weakServer, schema = &schema, requestID = *id, provider,
                       judgedAgainst, change]() -> Served {
    std::shared_ptr<XPCServer> current = weakServer.lock();
    if (!current) return std::optional<json::Value>();
    current->blocklistWork_->post([self, schema, requestID, provider, judgedAgainst, change] {
      self->guarded([&] {
        if (provider->trackers() != judgedAgainst) {
          if (auto alive = self->server_.lock()) {
            self->refuseWeakening(*alive, *schema,
                                  "the tracker list in force changed while the change waited for authorization; "
                                  "send it again");
          }
          self->reply(requestID, neutralReplyValue(*schema).value_or(json::Value()));
          return;
        }
        self->reply(requestID, change());
      });
    });
    return Deferred{};
  };
  Classifier classify = [weakening] { return Judgement{weakening, {}}; };
  server.requests_->post([self = shared_from_this(), weakServer, schema = &schema, id, connection,
                          classify = std::move(classify), applyLater = std::move(applyLater)] {
    auto ask = [self, weakServer, schema, id, connection, classify, applyLater] {
      std::shared_ptr<XPCServer> current = weakServer.lock();
      if (!current) return;
      Served served = self->applyUnlessWeakening(*current, *schema, id, connection, classify, applyLater);
      if (auto* value = std::get_if<std::optional<json::Value>>(&served)) {
        self->reply(*id, *value ? std::move(**value) : neutralReplyValue(*schema).value_or(json::Value()));
      }
    };
    // Behind this client's change that waits for its own answer, as every change is.
    if (self->awaitingAuthorization_) {
      self->heldChanges_.push_back(std::move(ask));
      return;
    }
    self->guarded(ask);
  });
  return Deferred{};
}

FilterRequestDispatch::Served FilterRequestDispatch::updateTrackerList(XPCServer& server,
                                                                       const std::vector<std::string>& hosts,
                                                                       std::optional<std::int64_t> id,
                                                                       const IpcConnectionPtr& connection) {
  const FilterRequestSchema& request = schema(FilterRequest::updateTrackerListWithReply);
  RulesProvidingPtr provider = server.options_.provider;
  auto shared = std::make_shared<const std::vector<std::string>>(hosts);
  auto change = [provider, shared] { return json::Value(provider->updateTrackerList(*shared)); };
  if (connection->peer().uid == 0) return change();
  std::shared_ptr<const TrackerBlocklist> inForce = provider->trackers();
  std::optional<std::string> weakening =
      trackerListWeakening(provider->settings().blockTrackers, *inForce, provider->withTrackerList(*inForce, *shared));
  return guardTrackers(server, request, id, connection, std::move(weakening), std::move(inForce), change);
}

FilterRequestDispatch::Served FilterRequestDispatch::updateInboundBlocks(XPCServer& server,
                                                                         std::vector<InboundBlockList::Entry> entries,
                                                                         std::optional<std::int64_t> id,
                                                                         const IpcConnectionPtr& connection) {
  const FilterRequestSchema& request = schema(FilterRequest::updateInboundBlocksWithReply);
  RulesProvidingPtr provider = server.options_.provider;
  auto proposed = std::make_shared<const InboundBlockList>(InboundBlockList{std::move(entries)});
  Classifier classify = [provider, proposed, clock = server.options_.clock]() -> Judgement {
    InboundBasis inForce{provider->settings().blockInbound, provider->inboundBlocks()};
    std::optional<std::string> weakening =
        inboundBlocksWeakening(inForce.first, inForce.second, *proposed, clock->now());
    return {std::move(weakening), std::move(inForce)};
  };
  return applyUnlessWeakening(server, request, id, connection, std::move(classify), [provider, proposed] {
    return Served(json::Value(provider->updateInboundBlocks(proposed->entries)));
  });
}

void FilterRequestDispatch::refuseWeakening(XPCServer& server, const FilterRequestSchema& schema,
                                            std::string_view reason) const {
  server.log_.notice(std::string(schema.logName) + " refused: " + escapedForLog(std::string(reason)));
}

FilterRequestDispatch::Served FilterRequestDispatch::updateRules(XPCServer& server, const FilterRequestSchema& schema,
                                                                 std::vector<Rule> proposed,
                                                                 std::optional<std::int64_t> id,
                                                                 const IpcConnectionPtr& connection) {
  RulesProvidingPtr provider = server.options_.provider;
  const bool organization = schema.request == FilterRequest::updateOrganizationRulesWithReply;
  auto shared = std::make_shared<const std::vector<Rule>>(std::move(proposed));
  std::function<json::Value()> change = [provider, organization, shared] {
    return json::Value(organization ? provider->updateOrganizationRules(*shared) : provider->replaceRules(*shared));
  };
  Classifier classify = [provider, organization, shared, clock = server.options_.clock]() -> Judgement {
    std::vector<Rule> inForce = organization ? provider->organizationRules() : provider->rules();
    std::optional<std::string> weakening = rulesWeakening(inForce, *shared, clock->now());
    return {std::move(weakening), std::move(inForce)};
  };
  return applyUnlessWeakening(server, schema, id, connection, std::move(classify),
                              [change] { return Served(change()); });
}

FilterRequestDispatch::Served FilterRequestDispatch::updateSettings(XPCServer& server, const FilterSettings& incoming,
                                                                    std::optional<std::int64_t> id,
                                                                    const IpcConnectionPtr& connection) {
  const FilterRequestSchema& request = schema(FilterRequest::updateSettingsWithReply);
  RulesProvidingPtr provider = server.options_.provider;
  ClockPtr clock = server.options_.clock;
  if (role_ == XPCClientRole::app) {
    VPNServerVouching vouching{server.options_.vpnProfiles, server.options_.vpnConsent,
                               std::make_shared<std::vector<VPNProfile>>()};
    std::shared_ptr<OwnReturnsReader> returns = server.returns_;
    Classifier classify =
        [provider, clock, incoming,
         settled = updateSettledCheck(server.options_.installedPackageVersion, server.options_.filterVersion), vouching,
         returns]() -> Judgement {
      FilterSettings inForce = provider->settings();
      std::optional<std::string> weakening =
          settingsUpdateWeakening(inForce, incoming, clock->now(), settled, vouching, returns.get());
      return {std::move(weakening), std::move(inForce)};
    };
    return applyUnlessWeakening(server, request, id, connection, std::move(classify),
                                [provider, incoming, vouching, returns] {
                                  const Verdict before = provider->settings().defaultVerdict;
                                  const bool applied = provider->updateSettings(incoming);
                                  if (applied) returns->noteApplied(before, provider->settings().defaultVerdict);
                                  // Authorized with the change: the profiles met for the first time need not be asked
                                  // about again.
                                  if (applied && vouching.consent && !vouching.toConsent->empty())
                                    vouching.consent->add(*vouching.toConsent);
                                  return Served(json::Value(applied));
                                });
  }

  // corvanectl changes the Inspector alone: its settings are merged into a copy of those in force.
  // The permission comes from the settings in force, never from the incoming ones.
  FilterSettings changed = provider->settings();
  if (!changed.inspectorFromCLI) {
    refuseInspector(request.logName);
    return false;
  }
  changed.inspector = incoming.inspector;
  Classifier classify = [provider, clock, changed]() -> Judgement {
    FilterSettings inForce = provider->settings();
    std::optional<std::string> weakening = settingsUpdateWeakening(inForce, changed, clock->now(), {}, {});
    return {std::move(weakening), std::move(inForce)};
  };
  return applyUnlessWeakening(server, request, id, connection, std::move(classify),
                              [provider, changed] { return Served(json::Value(provider->updateSettings(changed))); });
}

FilterRequestDispatch::Served FilterRequestDispatch::serveUpdateLockOnly(XPCServer& server,
                                                                         const FilterCall& call) const {
  const FilterRequestSchema& request = schema(call.request);
  const auto* update = call.as<FilterCall::UpdateSettings>();
  if (!update) {
    server.log_.notice(std::string(request.logName) + " refused: root's client pid " + pidText(pid_) +
                       " has no role and may only set the update lock");
    return std::nullopt;
  }
  RulesProvidingPtr provider = server.options_.provider;
  const Date now = server.options_.clock->now();
  const std::optional<Date> asked = update->settings.updateLockUntil;
  if (!asked || *asked <= now) {
    server.log_.notice(std::string(request.logName) + " refused: root's client pid " + pidText(pid_) +
                       " may set an update lock, never lift one");
    return false;
  }
  FilterSettings changed = provider->settings();
  // A lock in force that lasts as long already holds what was asked; a shorter one is never cut.
  if (changed.updateLockUntil && *changed.updateLockUntil >= *asked) return true;
  changed.updateLockUntil = *asked;
  const bool applied = provider->updateSettings(changed);
  if (applied) server.log_.info("update lock set by root's client pid " + pidText(pid_));
  return applied;
}

bool FilterRequestDispatch::registerClient(XPCServer& server, const IpcConnectionPtr& connection) const {
  if (!server.admission_->registerClient(connection, role_, pid_)) return false;
  // Whoever may answer prompts is shown those already open, not only the ones that come later:
  // a corvanectl started while a connection waits would otherwise never see it.
  const bool mayAnswer = role_ == XPCClientRole::app || server.options_.provider->settings().answerPromptsFromCLI;
  if (mayAnswer && server.options_.prompts) {
    for (const PromptRequest& request : server.options_.prompts->pendingPrompts()) {
      json::Result<json::Value> frame = encodeFilterEvent(FilterEvent{request});
      if (!frame) continue;
      if (connection->send(*frame) != IpcSendStatus::queued) {
        server.log_.error("sending to client failed: the open prompt could not be queued");
      }
    }
  }
  return true;
}

void FilterRequestDispatch::respondToPrompt(XPCServer& server, const FilterCall::RespondToPrompt& answer) const {
  if (role_ == XPCClientRole::cli && !mayAnswerPrompt(server, answer.prompt, server.options_.provider->settings())) {
    return;
  }
  if (anotherInstanceAnswers(server, "respondToPrompt(_:decision:)")) return;
  server.options_.clients->forgetPromptOwner(answer.prompt);
  if (server.options_.prompts) server.options_.prompts->resolvePrompt(answer.prompt, answer.decision);
}

bool FilterRequestDispatch::anotherInstanceAnswers(XPCServer& server, std::string_view logName) const {
  const IpcConnectionPtr connection = connection_.lock();
  return server.admission_->anotherInstanceAnswers(connection.get(), role_, pid_, logName);
}

bool FilterRequestDispatch::mayAnswerPrompt(XPCServer& server, const Uuid& id, const FilterSettings& settings) const {
  const std::optional<XPCClients::PromptOwner> owner = server.options_.clients->promptOwner(id);
  bool allowed = owner && settings.answerPromptsFromCLI && pid_ >= 1 && owner->pid >= 1 && pid_ != owner->pid;
  std::string why;
  // corvanectl may not answer for the program that asked, nor for anything of its process tree;
  // and the answering process must still be one the filter vouches for.
  if (allowed && (!owner->asker || !lineage_)) {
    allowed = false;
    why = "Pid " + pidText(pid_) +
          " may not answer this prompt: the asking or the answering process could not be "
          "looked at.";
  }
  if (allowed) {
    if (std::expected<void, std::string> rule = mayAnswerPromptOf(*server.options_.processes, *lineage_, *owner->asker);
        !rule) {
      allowed = false;
      why = rule.error();
    }
  }
  if (allowed) {
    const std::shared_ptr<IpcConnection> connection = connection_.lock();
    std::expected<void, std::string> vouched =
        connection ? server.admission_->vouch(connection->peer())
                   : std::expected<void, std::string>(std::unexpected(std::string("its connection has ended")));
    if (!vouched) {
      allowed = false;
      why = vouched.error();
    }
  }
  if (!allowed) {
    server.log_.notice("prompt answer from corvanectl refused (pid " + pidText(pid_) + ", setting " +
                       (settings.answerPromptsFromCLI ? "on" : "off") + ")" + (why.empty() ? "" : ": " + why));
  }
  return allowed;
}

FilterRequestDispatch::Served FilterRequestDispatch::updateBlocklistIndex(XPCServer& server,
                                                                          const FilterCall::UpdateBlocklistIndex& index,
                                                                          std::vector<IpcFileHandle>& files,
                                                                          std::optional<std::int64_t> id,
                                                                          const IpcConnectionPtr& connection) {
  // Whatever happens, the handles of this frame are closed before the reply goes out (the one
  // installed is kept until its install, which may wait for authorization).
  std::vector<IpcFileHandle> received = std::move(files);
  const FilterRequestSchema& request = schema(FilterRequest::updateBlocklistIndexSha256WithReply);
  if (!permitted(request, server)) return json::Value(-1);
  if (index.fileIndex < 0 || static_cast<std::size_t>(index.fileIndex) >= received.size()) return json::Value(-1);
  auto file = std::make_shared<IpcFileHandle>(std::move(received[static_cast<std::size_t>(index.fileIndex)]));
  if (!checkRegularFile(*file)) {
    server.log_.error("updateBlocklistIndex refused: the handle is not a regular file");
    return json::Value(-1);
  }
  RulesProvidingPtr provider = server.options_.provider;
  auto install = [provider, file, sha256 = index.sha256] {
    return json::Value(provider->installBlocklistIndex(file->get(), sha256));
  };
  if (connection->peer().uid == 0) return install();
  std::shared_ptr<const TrackerBlocklist> inForce = provider->trackers();
  const ProposedIndexJudgement judged =
      blocklistIndexWeakening(provider->settings().blockTrackers, *inForce, file->get(), index.sha256);
  if (judged.unusable) {
    server.log_.error("blocklist index refused: its bytes are not an index of the digest offered");
    return json::Value(-1);
  }
  return guardTrackers(server, request, id, connection, judged.weakening, std::move(inForce), install);
}

FilterRequestDispatch::Served FilterRequestDispatch::inspector(XPCServer& server, const FilterCall& call,
                                                               std::optional<std::int64_t> id,
                                                               const IpcConnectionPtr& connection) {
  const FilterRequestSchema& request = schema(call.request);
  const std::optional<json::Value> neutral = neutralReplyValue(request);
  const auto* authority = call.as<FilterCall::InspectorCA>();
  const std::string action = authority ? authority->action : std::string();
  if (!permitted(request, server, action)) return neutral.value_or(json::Value());
  const InspectorProvidingPtr inspector = server.options_.inspector;
  if (!inspector) return neutral.value_or(json::Value());
  if (authority) {
    return applyUnlessWeakening(
        server, request, id, connection,
        [action] {
          return Judgement{authorityActionWeakening(action), {}};
        },
        [inspector, action] { return Served(authorityReply(inspector->authority(action))); });
  }
  if (const auto* fetch = call.as<FilterCall::FetchInspectorSessions>()) {
    return replyValue(
        inspector->sessions(fetch->cursor, std::clamp<std::int64_t>(fetch->limit, 1, 200), fetch->bodies));
  }
  if (call.as<FilterCall::FetchInspectorRuleState>()) {
    std::optional<InspectorRuleState> state = inspector->ruleState();
    return state ? replyValue(*state) : json::Value();
  }
  if (const auto* pause = call.as<FilterCall::ResolveInspectorPause>()) {
    return inspector->resolve(pause->pause, pause->decision);
  }
  return neutral.value_or(json::Value());
}

}  // namespace corvane
