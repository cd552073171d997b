#include "corvane/filter/XPCServer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>
#include <variant>

#include "corvane/filter/PromptAnswerRule.hpp"
#include "corvane/filter/ProtectionWeakening.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/IpcFrame.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/shared/protocol/FilterCall.hpp"
#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

namespace {

std::string pidText(std::int32_t pid) { return std::to_string(pid); }

AppIdentity appIdentity(const CodeIdentity& code) {
  return AppIdentity{code.signingIdentifier, code.teamIdentifier, code.path, code.cdhash};
}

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

int verdictRestrictiveness(Verdict verdict) { return verdict == Verdict::allow ? 0 : verdict == Verdict::ask ? 1 : 2; }

}  // namespace

// Reads what makes a change a return to what the owner set, only when a change could be one, and
// remembers the Wi-Fi tightening of the default verdict in force. On the request queue; locked
// all the same, as answers of the authorization check are applied there too.
class OwnReturnsReader {
 public:
  OwnReturnsReader(std::function<std::optional<DefaultRoutePath>()> path,
                   std::function<std::optional<VPNProfiles>()> profiles)
      : path_(std::move(path)), profiles_(std::move(profiles)) {}

  OwnReturns read(const FilterSettings& inForce, const FilterSettings& proposed) const {
    OwnReturns returns;
    {
      const std::lock_guard lock(mutex_);
      returns.tightening = tightening_;
    }
    const bool lifts = inForce.killSwitchActive && !proposed.killSwitchActive;
    const bool givesBack = returns.tightening && verdictRestrictiveness(proposed.defaultVerdict) <
                                                     verdictRestrictiveness(inForce.defaultVerdict);
    if ((!lifts && !givesBack) || !path_) return returns;
    returns.path = path_();
    if (lifts && returns.path) returns.tunnelIsTheKillSwitchs = tunnelIsTheKillSwitchs(inForce);
    return returns;
  }

  // After a change applied: `before` and `applied` are the default verdicts around it.
  void noteApplied(Verdict before, Verdict applied) {
    const bool stricter = verdictRestrictiveness(applied) > verdictRestrictiveness(before);
    const bool overWifi = stricter && path_ && [&] {
      const std::optional<DefaultRoutePath> path = path_();
      return path && path->overWifi();
    }();
    const std::lock_guard lock(mutex_);
    tightening_ = tighteningAfter(tightening_, before, applied, overWifi);
  }

 private:
  // One of the kill switch's own profiles (NetworkManager's, with a server the kill switch lets
  // through) is connected while the kernel puts every default route on a tunnel. Its interface is
  // not compared: a plugin VPN's active connection names the device beneath it, not its tun.
  // Where no profile can be told apart, the kernel's word stands.
  bool tunnelIsTheKillSwitchs(const FilterSettings& inForce) const {
    if (inForce.vpnServerEndpoints.empty() || !profiles_) return true;
    const std::optional<VPNProfiles> read = profiles_();
    if (!read) return true;
    return std::any_of(read->profiles.begin(), read->profiles.end(), [&](const VPNProfile& profile) {
      return profile.connected &&
             std::any_of(inForce.vpnServerEndpoints.begin(), inForce.vpnServerEndpoints.end(),
                         [&](const std::string& endpoint) { return isServerOf(profile, endpoint); });
    });
  }

  std::function<std::optional<DefaultRoutePath>()> path_;
  std::function<std::optional<VPNProfiles>()> profiles_;
  mutable std::mutex mutex_;
  std::optional<DefaultVerdictTightening> tightening_;
};

namespace {

bool isBlocklistWork(FilterRequest request) {
  return request == FilterRequest::updateBlocklistIndexSha256WithReply ||
         request == FilterRequest::updateTrackerListWithReply;
}

}  // namespace

// Serves the requests of one accepted connection.
class XPCServer::ClientHandler : public std::enable_shared_from_this<ClientHandler> {
 public:
  ClientHandler(std::weak_ptr<XPCServer> server, std::weak_ptr<IpcConnection> connection, XPCClientRole role,
                std::int32_t pid, std::optional<ProcessLineage> lineage, bool updateLockOnly = false)
      : server_(std::move(server)),
        connection_(std::move(connection)),
        role_(role),
        pid_(pid),
        lineage_(std::move(lineage)),
        updateLockOnly_(updateLockOnly) {}

  // On the loop: hands the frame to the request queue.
  void handle(IpcMessage& message);

 private:
  // On the request queue; blocklist work goes on to the blocklist queue.
  void serveFrame(const std::shared_ptr<IpcMessage>& message);
  // A request whose reply waits for the authorization check: it is sent later, by the check's answer.
  struct Deferred {};
  using Served = std::variant<std::optional<json::Value>, Deferred>;

  // The reply value, or nothing for a one-way message or the neutral reply, or Deferred.
  Served serve(const FilterCall& call, std::vector<IpcFileHandle>& files, const IpcConnectionPtr& connection,
               std::optional<std::int64_t> id);
  // A request whose arguments did not decode: refused as its permission check would refuse it,
  // else answered with its neutral reply, changing nothing.
  void serveUndecodable(const FilterRequestSchema& schema);
  // What a change was judged against: the rules or settings in force, whether inbound blocking was
  // on with the blocks in force, or nothing.
  using InboundBasis = std::pair<bool, InboundBlockList>;
  using Basis = std::variant<std::monostate, std::vector<Rule>, FilterSettings, InboundBasis>;
  // How a change weakens protection against what is in force (nothing when it does not), and that
  // part of what is in force it was judged against.
  struct Judgement {
    std::optional<std::string> weakening;
    Basis basis;
  };
  // Asked again once the check has answered: a change judged against a state that another client
  // has changed meanwhile, and that still weakens, is not what the user authorized.
  using Classifier = std::function<Judgement()>;
  // A change that gives its reply value, or Deferred when it replies itself later.
  using Change = std::function<Served()>;
  // Applies `change` at once when it weakens nothing or the peer is root; otherwise asks the
  // authorization check about the peer's process and applies it on the request queue once
  // allowed, replying then. A request without a reply id is never deferred.
  Served applyUnlessWeakening(XPCServer& server, const FilterRequestSchema& schema, std::optional<std::int64_t> id,
                              const IpcConnectionPtr& connection, Classifier classify, Change change);
  // On the request queue, once the check has answered; then runs the changes that waited behind it.
  void finishAuthorized(const FilterRequestSchema& schema, std::int64_t id, const AuthorizationAnswer& answer,
                        const Basis& basis, const Classifier& classify, const Change& change);
  // On the blocklist queue: a change of the tracker state, judged against `judgedAgainst` as
  // weakening protection as `weakening` says. Applied at once when it weakens nothing or the peer
  // is root; otherwise the request queue has the authorization check asked, in order with this
  // client's other changes, and the change is applied back here once allowed, only while the
  // tracker state in force is still the one it was judged against.
  Served guardTrackers(XPCServer& server, const FilterRequestSchema& schema, std::optional<std::int64_t> id,
                       const IpcConnectionPtr& connection, std::optional<std::string> weakening,
                       std::shared_ptr<const TrackerBlocklist> judgedAgainst, std::function<json::Value()> change);
  Served updateTrackerList(XPCServer& server, const std::vector<std::string>& hosts, std::optional<std::int64_t> id,
                           const IpcConnectionPtr& connection);
  Served updateInboundBlocks(XPCServer& server, std::vector<InboundBlockList::Entry> entries,
                             std::optional<std::int64_t> id, const IpcConnectionPtr& connection);
  void releaseHeldChanges();
  void refuseWeakening(XPCServer& server, const FilterRequestSchema& schema, std::string_view reason) const;
  // Encodes the reply here and posts it to the loop, which sends it.
  void reply(std::int64_t id, json::Value value) const;
  // Runs `work`; a failure closes the connection, as a failing handler on the loop would.
  void guarded(const std::function<void()>& work) const;
  // Logs the refusal a permission calls for; true when granted.
  bool permitted(const FilterRequestSchema& schema, XPCServer& server, std::string_view action = {}) const;
  void refuse(const FilterRequestSchema& schema) const;
  void refuseInspector(std::string_view logName) const;
  // Servers added for the kill switch that NetworkManager's profiles vouch for are judged as no
  // weakening once their profile was consented to; the profiles met for the first time go into
  // `toConsent`, kept once the change applies.
  struct VPNServerVouching {
    std::function<std::optional<VPNProfiles>()> profiles;
    VPNProfileConsentPtr consent;
    std::shared_ptr<std::vector<VPNProfile>> toConsent;
  };
  static Judgement settingsJudgement(const FilterSettings& inForce, const FilterSettings& proposed, Date now,
                                     const std::function<bool()>& updateSettled, const VPNServerVouching& vouching,
                                     const OwnReturnsReader* returns = nullptr);
  // Whether the running filter is the installed package's build; asked only for a lift.
  static std::function<bool()> updateSettledCheck(const XPCServer& server);
  Served updateSettings(XPCServer& server, const FilterSettings& incoming, std::optional<std::int64_t> id,
                        const IpcConnectionPtr& connection);
  // Root's peer without a role (the update's install program): only a settings update, and of it
  // only an update lock that ends later than the one in force, or where none is; nothing else.
  Served serveUpdateLockOnly(XPCServer& server, const FilterCall& call) const;
  Served updateRules(XPCServer& server, const FilterRequestSchema& schema, std::vector<Rule> proposed,
                     std::optional<std::int64_t> id, const IpcConnectionPtr& connection);
  void respondToPrompt(XPCServer& server, const FilterCall::RespondToPrompt& answer) const;
  // An app-role client whose user's app role another process holds (logged): one instance answers.
  bool anotherInstanceAnswers(XPCServer& server, std::string_view logName) const;
  bool mayAnswerPrompt(XPCServer& server, const Uuid& id, const FilterSettings& settings) const;
  Served updateBlocklistIndex(XPCServer& server, const FilterCall::UpdateBlocklistIndex& index,
                              std::vector<IpcFileHandle>& files, std::optional<std::int64_t> id,
                              const IpcConnectionPtr& connection);
  Served inspector(XPCServer& server, const FilterCall& call, std::optional<std::int64_t> id,
                   const IpcConnectionPtr& connection);

  std::weak_ptr<XPCServer> server_;
  std::weak_ptr<IpcConnection> connection_;
  const XPCClientRole role_;
  const std::int32_t pid_;
  // The peer's process as it was when it connected, for the rule of prompt answers.
  const std::optional<ProcessLineage> lineage_;
  const bool updateLockOnly_;
  // On the request queue only. While one of this client's changes waits for authorization, its later
  // changes wait behind it, in order: each replaces its part whole, so applying a later one first
  // would let the earlier one, once authorized, undo it.
  bool awaitingAuthorization_ = false;
  std::deque<std::function<void()>> heldChanges_;
  // On the request queue only: a check-in of this connection already asked the owner to lift the
  // crash block.
  bool crashBlockLiftAsked_ = false;
};

// ---------------------------------------------------------------------------------------------
// The server

std::shared_ptr<XPCServer> XPCServer::create(Options options) {
  if (!options.provider) throw std::invalid_argument("The filter's XPC service needs a rules provider.");
  if (!options.authorization) {
    throw std::invalid_argument(
        "The filter's XPC service needs an authorization check for changes that weaken protection.");
  }
  if (!options.clock) throw std::invalid_argument("The filter's XPC service needs a clock.");
  return std::shared_ptr<XPCServer>(new XPCServer(std::move(options)));
}

XPCServer::XPCServer(Options options) : options_(std::move(options)) {
  returns_ = std::make_shared<OwnReturnsReader>(options_.defaultRoutePath, options_.vpnProfiles);
  if (!options_.identities) options_.identities = std::make_shared<ProcCodeIdentitySource>();
  if (!options_.vouching) options_.vouching = std::make_shared<ProcProcessVouching>();
  if (!options_.processes) options_.processes = std::make_shared<ProcProcessTable>();
  if (!options_.clientGroup) options_.clientGroup = ClientGroup::resolve();
  if (!options_.clientGroup->gid()) log_.error(ClientGroup::missingSentence());
  if (!options_.clients) {
    options_.clients =
        std::make_shared<XPCClients>(XPCClients::Options{options_.provider, options_.processes, options_.clock});
  }
  const std::string plain = options_.serviceName ? *options_.serviceName : filterMachServiceName(std::nullopt);
  if (options_.bundleVersion && isDottedDigits(*options_.bundleVersion)) {
    serviceNames_.push_back(plain + "." + *options_.bundleVersion);
  }
  serviceNames_.push_back(plain);
  loop_ = std::make_unique<IpcLoop>("quillot.corvane.filter.xpc");
  requests_ = std::make_shared<ThreadScheduler>("quillot.corvane.filter.xpc.requests");
  blocklistWork_ = std::make_unique<ThreadScheduler>("quillot.corvane.filter.xpc.blocklist");
}

XPCServer::~XPCServer() {
  blocklistWork_.reset();
  requests_.reset();
  stop();
  loop_.reset();
}

void XPCServer::stop() {
  std::vector<std::unique_ptr<IpcListener>> listeners;
  std::map<const IpcConnection*, IpcConnectionPtr> connections;
  {
    std::lock_guard guard(lock_);
    listeners = std::move(listeners_);
    connections = std::move(connections_);
  }
  options_.clients->clear();
  listeners.clear();
  for (const auto& entry : connections) entry.second->close();
}

std::expected<void, IpcError> XPCServer::start() {
  {
    std::lock_guard guard(lock_);
    if (!listeners_.empty()) return {};
  }
  std::weak_ptr<XPCServer> weak = weak_from_this();
  std::vector<std::unique_ptr<IpcListener>> listeners;
  // Only root and the client group reach the socket (the kernel refuses everyone else's connect),
  // a uid that may hold no role is closed on the loop as it is accepted, before the peer checks
  // below and behind no other work, and each uid's open connections are capped: another user's
  // flood of connects never fills the backlog nor the filter's descriptors.
  const IpcAdmissionPtr admission = rootOrOwnerAdmission(options_.allowsPeerUID, log_, options_.connectionsPerUID);
  for (const std::string& name : serviceNames_) {
    // The peer checks read files (the owner's, the peer's executable): not on the loop.
    auto listener = IpcListener::listen(
        *loop_, name,
        [weak](IpcConnectionPtr connection) {
          if (auto server = weak.lock()) {
            server->requests_->post([weak, connection] {
              if (auto current = weak.lock()) current->acceptConnection(connection);
            });
          }
        },
        {}, admission, options_.clientGroup->gid());
    if (!listener) {
      log_.error("listening on " + name + " failed: " + listener.error().message);
      return std::unexpected(listener.error());
    }
    listeners.push_back(std::move(*listener));
  }
  {
    std::lock_guard guard(lock_);
    if (!listeners_.empty()) return {};
    listeners_ = std::move(listeners);
  }
  for (const std::string& name : serviceNames_) log_.info("listening on " + name);
  return {};
}

bool XPCServer::allowsUID(std::uint32_t uid) const {
  if (options_.allowsPeerUID) return options_.allowsPeerUID(uid);
  const std::optional<std::uint32_t> owner = readOwnerUID(paths::etcDirectory());
  // Without a readable owner only root may connect.
  return isAllowedPeerUID(uid, owner.value_or(0));
}

std::optional<XPCClientRole> XPCServer::clientRole(const IpcConnection& connection) {
  const IpcPeer& peer = connection.peer();
  const CodeIdentitySource& source = *options_.identities;
  const auto pid = static_cast<std::int32_t>(peer.pid);
  if (!peer.executable) return std::nullopt;

  // The token names this very run of the process: a pid given to another program since the
  // connection was made has another token, or another executable than the one read at accept.
  std::optional<CodeIdentity> code;
  if (std::optional<AuditToken> token = source.auditToken(pid)) {
    const std::optional<std::string> path = source.executablePath(pid);
    if (path && std::filesystem::path(*path) == *peer.executable) code = source.identityOfProcess(*token);
  }
  if (!code) {
    log_.error("audit token check unavailable for pid " + pidText(pid) + ", checking the pid");
    const std::optional<AuditToken> before = source.auditToken(pid);
    std::optional<CodeIdentity> file = source.identityOfFile(*peer.executable);
    const std::optional<AuditToken> after = source.auditToken(pid);
    // The same start time and executable before and after: the pid did not change hands meanwhile.
    if (before && after && *before == *after && file) code = std::move(file);
  }
  if (!code) return std::nullopt;
  return corvane::clientRole(appIdentity(*code));
}

void XPCServer::acceptConnection(IpcConnectionPtr connection) {
  const IpcPeer& peer = connection->peer();
  const auto pid = static_cast<std::int32_t>(peer.pid);
  if (!allowsUID(peer.uid)) {
    log_.error("client refused, pid " + pidText(pid) + ": user " + std::to_string(peer.uid) +
               " is neither root nor the owner of this computer");
    connection->close();
    return;
  }
  const std::optional<XPCClientRole> role = clientRole(*connection);
  // The kernel's word that the peer is root is enough to let it block more: root can rewrite the
  // filter's tables and settings anyway, so this gives it no power it lacks, and it is what the
  // update's install program, which pkexec runs, needs to set the lock once the password is given.
  if (!role && peer.uid == 0) {
    log_.info("client accepted, pid " + pidText(pid) + ": root without a role, which may only set the update lock");
    startConnection(std::move(connection), XPCClientRole::cli, pid, std::nullopt, true);
    return;
  }
  if (!role) {
    log_.error("client refused, pid " + pidText(pid) + ": it is neither the Corvane app nor corvanectl");
    connection->close();
    return;
  }
  // Read while the vouching below still has to find the peer's pidfd alive, so it is the peer's.
  std::optional<ProcessLineage> lineage = options_.processes->lineage(pid);
  // The executable's identity says nothing of a library preloaded into it, a debugger attached to
  // it or a process that connected and then exec'd the application: root's peers included. Its
  // reason names what was done to a process before the group's absence does.
  if (std::expected<void, std::string> vouched =
          options_.vouching->vouch(VouchingSubject::ofPeer(peer, options_.clientGroup->heldBy(peer)));
      !vouched) {
    log_.error("client refused, pid " + pidText(pid) + ": its process is not vouched for: " + vouched.error());
    connection->close();
    return;
  }
  // Only an exec of the installed, set-group-ID file without a tracer runs with the group: nothing
  // of the caller's was loaded into it or written over its code before it ran.
  if (std::optional<std::string> why = options_.clientGroup->refusal(peer)) {
    log_.error("client refused, pid " + pidText(pid) + ": " + *why);
    connection->close();
    return;
  }
  log_.info("client accepted, pid " + pidText(pid) + ", role " + std::string(logName(*role)));
  startConnection(std::move(connection), *role, pid, std::move(lineage), false);
}

void XPCServer::startConnection(IpcConnectionPtr connection, XPCClientRole role, std::int32_t pid,
                                std::optional<ProcessLineage> lineage, bool updateLockOnly) {
  auto handler =
      std::make_shared<ClientHandler>(weak_from_this(), connection, role, pid, std::move(lineage), updateLockOnly);
  std::weak_ptr<XPCServer> weakServer = weak_from_this();
  const IpcConnection* identity = connection.get();
  {
    std::lock_guard guard(lock_);
    connections_[identity] = connection;
  }
  connection->start(IpcConnection::Handlers{[handler](IpcMessage message) { handler->handle(message); },
                                            // After the requests that came before the end, as they were queued first.
                                            [weakServer, identity](IpcCloseReason) {
                                              if (auto server = weakServer.lock()) {
                                                server->requests_->post([weakServer, identity] {
                                                  if (auto current = weakServer.lock())
                                                    current->clientDisconnected(identity);
                                                });
                                              }
                                            }});
}

bool XPCServer::registerClient(const IpcConnectionPtr& connection, XPCClientRole role, std::int32_t pid) {
  const std::uint32_t uid = connection->peer().uid;
  if (options_.clients->add(connection, role, pid, uid) == XPCClients::Listing::appRoleHeld) {
    const std::optional<XPCClients::Holder> holder = options_.clients->appRoleHolder(uid);
    log_.error("registration refused, pid " + pidText(pid) + ": another instance of the application" +
               (holder ? " (pid " + pidText(holder->pid) + ")" : std::string()) + " answers for user " +
               std::to_string(uid) + " while it runs");
    return false;
  }
  log_.info("client registered, pid " + pidText(pid));
  // Whoever may answer prompts is shown those already open, not only the ones that come later:
  // a corvanectl started while a connection waits would otherwise never see it.
  const bool mayAnswer = role == XPCClientRole::app || options_.provider->settings().answerPromptsFromCLI;
  if (mayAnswer && options_.prompts) {
    for (const PromptRequest& request : options_.prompts->pendingPrompts()) {
      json::Result<json::Value> frame = encodeFilterEvent(FilterEvent{request});
      if (!frame) continue;
      if (connection->send(*frame) != IpcSendStatus::queued) {
        log_.error("sending to client failed: the open prompt could not be queued");
      }
    }
  }
  return true;
}

void XPCServer::clientDisconnected(const IpcConnection* connection) {
  bool wasCheckIn = false;
  IpcConnectionPtr ended;
  {
    std::lock_guard guard(lock_);
    if (const auto it = connections_.find(connection); it != connections_.end()) {
      // Released outside the lock.
      ended = std::move(it->second);
      connections_.erase(it);
    }
    if (appConnection_ == connection) {
      appConnection_ = nullptr;
      wasCheckIn = true;
    }
  }
  if (options_.clients->remove(connection)) {
    log_.info("client disconnected");
    if (!options_.clients->anyClientMayAnswer() && options_.prompts) options_.prompts->blockAllPrompts();
  }
  if (wasCheckIn) {
    if (WatchdogPtr dog = watchdog()) dog->appConnectionLost();
  }
}

void XPCServer::noteCheckIn(const IpcConnection* connection) {
  std::lock_guard guard(lock_);
  appConnection_ = connection;
}

bool XPCServer::clearCheckIn(const IpcConnection* connection) {
  std::lock_guard guard(lock_);
  if (appConnection_ != connection) return false;
  appConnection_ = nullptr;
  return true;
}

WatchdogPtr XPCServer::watchdog() const { return options_.watchdog; }

// ---------------------------------------------------------------------------------------------
// Requests

void XPCServer::ClientHandler::reply(std::int64_t id, json::Value value) const {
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

void XPCServer::ClientHandler::guarded(const std::function<void()>& work) const {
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

void XPCServer::ClientHandler::handle(IpcMessage& message) {
  auto server = server_.lock();
  if (!server) return;
  auto held = std::make_shared<IpcMessage>(std::move(message));
  server->requests_->post([self = shared_from_this(), held] { self->guarded([&] { self->serveFrame(held); }); });
}

void XPCServer::ClientHandler::serveFrame(const std::shared_ptr<IpcMessage>& message) {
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

bool XPCServer::ClientHandler::permitted(const FilterRequestSchema& schema, XPCServer& server,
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

void XPCServer::ClientHandler::refuse(const FilterRequestSchema& schema) const {
  if (auto server = server_.lock()) {
    server->log_.fault(std::string(schema.logName) + " refused: client pid " + pidText(pid_) +
                       " is not recognised as the Corvane app");
  }
}

void XPCServer::ClientHandler::refuseInspector(std::string_view logName) const {
  if (auto server = server_.lock()) {
    server->log_.notice(std::string(logName) + " refused: corvanectl pid " + pidText(pid_) +
                        " may not change the Inspector unless the owner turns that on in Corvane");
  }
}

void XPCServer::ClientHandler::serveUndecodable(const FilterRequestSchema& schema) {
  // A settings update is read before its caller is judged, and an answer is dropped unread; every
  // other request is judged first, so a caller that may not make it hears so whatever it sent.
  if (schema.callers == CallerRule::settingsUpdate || schema.callers == CallerRule::promptAnswer) return;
  if (auto server = server_.lock()) (void)permitted(schema, *server);
}

XPCServer::ClientHandler::Served XPCServer::ClientHandler::serve(const FilterCall& call,
                                                                 std::vector<IpcFileHandle>& files,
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
    case FilterRequest::registerWithReply: return server->registerClient(connection, role_, pid_);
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::applyUnlessWeakening(XPCServer& server,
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

XPCServer::ClientHandler::Judgement XPCServer::ClientHandler::settingsJudgement(
    const FilterSettings& inForce, const FilterSettings& proposed, Date now, const std::function<bool()>& updateSettled,
    const VPNServerVouching& vouching, const OwnReturnsReader* returns) {
  FilterSettings judged = returns ? withoutOwnReturns(inForce, proposed, returns->read(inForce, proposed)) : proposed;
  VPNServerClaims claims;
  std::set<std::string> added;
  std::set_difference(proposed.vpnServerEndpoints.begin(), proposed.vpnServerEndpoints.end(),
                      inForce.vpnServerEndpoints.begin(), inForce.vpnServerEndpoints.end(),
                      std::inserter(added, added.end()));
  // NetworkManager is asked only when servers are added, and only with somewhere to keep consent.
  if (!added.empty() && vouching.profiles && vouching.consent) {
    if (const std::optional<VPNProfiles> read = vouching.profiles()) {
      claims = vpnServerClaims(added, read->profiles, [&](const VPNProfile& profile, std::string_view endpoint) {
        return vouching.consent->consented(profile, endpoint);
      });
    }
    for (const std::string& endpoint : claims.vouched) judged.vpnServerEndpoints.erase(endpoint);
    for (const std::string& endpoint : claims.pendingEndpoints) judged.vpnServerEndpoints.erase(endpoint);
  }
  std::optional<std::string> weakening = settingsWeakening(inForce, judged, now);
  // The package manager's records are read only when a lift is what would ask.
  if (weakening && updateSettled && inForce.updateLockUntil && updateSettled()) {
    weakening = settingsWeakening(inForce, judged, now, true);
  }
  if (!weakening && !claims.pendingProfiles.empty()) {
    std::string names;
    for (const std::string& name : claims.pendingNames) names += (names.empty() ? "" : ", ") + name;
    weakening = "the kill switch lets through the servers of a VPN profile not consented to yet (" + names + ")";
  }
  if (vouching.toConsent) *vouching.toConsent = weakening ? claims.toConsent : std::vector<VPNProfile>{};
  return {std::move(weakening), inForce};
}

std::function<bool()> XPCServer::ClientHandler::updateSettledCheck(const XPCServer& server) {
  const std::function<std::optional<std::string>()>& installed = server.options_.installedPackageVersion;
  if (!installed || server.options_.filterVersion.empty()) return {};
  return [installed, running = server.options_.filterVersion] {
    const std::optional<std::string> version = installed();
    return version && *version == running;
  };
}

void XPCServer::ClientHandler::releaseHeldChanges() {
  awaitingAuthorization_ = false;
  while (!awaitingAuthorization_ && !heldChanges_.empty()) {
    std::function<void()> work = std::move(heldChanges_.front());
    heldChanges_.pop_front();
    guarded(work);
  }
}

void XPCServer::ClientHandler::finishAuthorized(const FilterRequestSchema& schema, std::int64_t id,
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::guardTrackers(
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::updateTrackerList(XPCServer& server,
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::updateInboundBlocks(
    XPCServer& server, std::vector<InboundBlockList::Entry> entries, std::optional<std::int64_t> id,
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

void XPCServer::ClientHandler::refuseWeakening(XPCServer& server, const FilterRequestSchema& schema,
                                               std::string_view reason) const {
  server.log_.notice(std::string(schema.logName) + " refused: " + escapedForLog(std::string(reason)));
}

XPCServer::ClientHandler::Served XPCServer::ClientHandler::updateRules(XPCServer& server,
                                                                       const FilterRequestSchema& schema,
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::updateSettings(XPCServer& server,
                                                                          const FilterSettings& incoming,
                                                                          std::optional<std::int64_t> id,
                                                                          const IpcConnectionPtr& connection) {
  const FilterRequestSchema& request = schema(FilterRequest::updateSettingsWithReply);
  RulesProvidingPtr provider = server.options_.provider;
  ClockPtr clock = server.options_.clock;
  if (role_ == XPCClientRole::app) {
    VPNServerVouching vouching{server.options_.vpnProfiles, server.options_.vpnConsent,
                               std::make_shared<std::vector<VPNProfile>>()};
    std::shared_ptr<OwnReturnsReader> returns = server.returns_;
    Classifier classify = [provider, clock, incoming, settled = updateSettledCheck(server), vouching, returns] {
      return settingsJudgement(provider->settings(), incoming, clock->now(), settled, vouching, returns.get());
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
  Classifier classify = [provider, clock, changed] {
    return settingsJudgement(provider->settings(), changed, clock->now(), {}, {});
  };
  return applyUnlessWeakening(server, request, id, connection, std::move(classify),
                              [provider, changed] { return Served(json::Value(provider->updateSettings(changed))); });
}

XPCServer::ClientHandler::Served XPCServer::ClientHandler::serveUpdateLockOnly(XPCServer& server,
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

void XPCServer::ClientHandler::respondToPrompt(XPCServer& server, const FilterCall::RespondToPrompt& answer) const {
  if (role_ == XPCClientRole::cli && !mayAnswerPrompt(server, answer.prompt, server.options_.provider->settings())) {
    return;
  }
  if (anotherInstanceAnswers(server, "respondToPrompt(_:decision:)")) return;
  server.options_.clients->forgetPromptOwner(answer.prompt);
  if (server.options_.prompts) server.options_.prompts->resolvePrompt(answer.prompt, answer.decision);
}

bool XPCServer::ClientHandler::anotherInstanceAnswers(XPCServer& server, std::string_view logName) const {
  if (role_ != XPCClientRole::app) return false;
  const IpcConnectionPtr connection = connection_.lock();
  if (!connection || !server.options_.clients->anotherHoldsAppRole(connection->peer().uid, pid_)) return false;
  server.log_.notice(std::string(logName) + " refused: pid " + pidText(pid_) +
                     " is an instance of the application while another one holds the app role for its user");
  return true;
}

bool XPCServer::ClientHandler::mayAnswerPrompt(XPCServer& server, const Uuid& id,
                                               const FilterSettings& settings) const {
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
        connection ? server.options_.vouching->vouch(VouchingSubject::ofPeer(
                         connection->peer(), server.options_.clientGroup->heldBy(connection->peer())))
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::updateBlocklistIndex(
    XPCServer& server, const FilterCall::UpdateBlocklistIndex& index, std::vector<IpcFileHandle>& files,
    std::optional<std::int64_t> id, const IpcConnectionPtr& connection) {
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

XPCServer::ClientHandler::Served XPCServer::ClientHandler::inspector(XPCServer& server, const FilterCall& call,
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
