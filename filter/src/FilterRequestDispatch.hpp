#pragma once
// The requests of one accepted connection of the filter's service, served by the role and the
// process admission gave it (FilterAdmission.hpp): each frame decoded once into its FilterCall,
// checked against the role's permissions, dispatched to the provider, the prompt service, the
// watchdog or the Inspector, and its reply encoded and posted to the service's loop, once.
//
// Threads: handle() runs on the service's loop and only hands the frame on. Everything else runs
// on the service's serial request queue, except blocklist work (index installs, tracker lists),
// which runs on the blocklist queue, in order among itself. The state below is the request
// queue's alone. The dispatch holds its service and connection weakly: a request that finds either
// gone is dropped unanswered.
//
// A change that weakens protection (ProtectionWeakening.hpp), asked by a peer other than root, is
// applied only once the authorization check allows the peer's process: the queue goes on serving
// meanwhile, this client's later changes wait behind it in order, and the reply is sent once the
// answer has come and the change, judged again against what is then in force, is applied. A
// connection closed first gets no reply and no change. Prompt answers are never checked.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "FilterAdmission.hpp"
#include "corvane/filter/XPCServer.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/shared/protocol/FilterCall.hpp"

namespace corvane {

class FilterRequestDispatch : public std::enable_shared_from_this<FilterRequestDispatch> {
 public:
  FilterRequestDispatch(std::weak_ptr<XPCServer> server, std::weak_ptr<IpcConnection> connection,
                        FilterAdmission::Admitted admitted)
      : server_(std::move(server)),
        connection_(std::move(connection)),
        role_(admitted.role),
        pid_(admitted.pid),
        lineage_(std::move(admitted.lineage)),
        updateLockOnly_(admitted.updateLockOnly) {}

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
  // Listed with the clients unless another instance holds the app role; a client that may answer
  // prompts is then sent those already open.
  bool registerClient(XPCServer& server, const IpcConnectionPtr& connection) const;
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

}  // namespace corvane
