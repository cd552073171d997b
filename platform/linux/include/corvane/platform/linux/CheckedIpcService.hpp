#pragma once
// A root helper's service on the project's IPC: one listener, and each peer checked as the filter
// checks its own before any of its frames is served: a uid of root or the machine's owner, the
// code it runs admitted by the helper (named in the identity manifest), the group corvane-client
// at connect (ClientGroup), a process that can be vouched for. A refused peer is closed
// unanswered and logged. Requests that change what other users of the computer get (the hosts
// file, other users' bandwidth) also pass the system's authorization check for the peer's
// process, as the filter's weakening changes do.

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/platform/AuthorizationCheck.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/IpcAdmission.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {

// What the helpers ask the authorization check about: the filter's action for changes that weaken
// protection, so one policy (a password asked every time, never kept) guards them all.
inline constexpr std::string_view helperWeakeningAction = "quillot.corvane.filter.weaken-protection";

// The machine owner's uid from "<etcDirectory>/filter.json", read as the filter reads it; none
// when the file is missing, not guarded (root's or this process's own, writable by no one else)
// or without a valid uid.
std::optional<std::uint32_t> readOwnerUID(const std::filesystem::path& etcDirectory);

// The admission of a root service's socket: peers of root and of the owner (filter.json, re-read
// only when it changes; `allowsPeerUID` instead when given), at most `perUID` connections each;
// every other connection is closed as it is accepted, and `log` says "client refused, pid P: user
// U is neither root nor the owner of this computer" (rate-limited per uid).
IpcAdmissionPtr rootOrOwnerAdmission(std::function<bool(std::uint32_t)> allowsPeerUID, Logger log,
                                     std::size_t perUID = IpcAdmission::defaultPerUID);

class CheckedIpcService final : public std::enable_shared_from_this<CheckedIpcService> {
 public:
  struct Options {
    std::string serviceName;
    // The IPC loop thread's name.
    std::string loopName;
    // The log's subsystem ("quillot.corvane.throttle").
    std::string logSubsystem;
    // Required: whether the code the peer runs is a client of this service.
    std::function<bool(const CodeIdentity&)> admits;
    // Required: one frame of an admitted peer, on the IPC loop.
    std::function<void(const IpcConnectionPtr& connection, const json::Value& frame)> serve;
    // By default this machine's processes with the manifest of $CORVANE_ETC_DIR.
    CodeIdentitySourcePtr identities;
    // By default through /proc, trusting only root's files.
    ProcessVouchingPtr vouching;
    // By default root or the owner of filter.json, read at each acceptance.
    std::function<bool(std::uint32_t)> allowsPeerUID;
    // Asked by authorize(); without one, every request that needs it from a peer that is not
    // root is refused.
    AuthorizationCheckPtr authorization;
    // The group a peer must have connected with, as the filter's app and cli roles need; by
    // default resolved once, at creation (ClientGroup::resolve).
    std::optional<ClientGroup> clientGroup;
  };

  // Why an authorization was not given: no answer could be had, or the answer was no.
  struct Refusal {
    bool unavailable = false;
    std::string reason;
  };
  using Authorized = std::function<void(std::optional<Refusal>)>;

  // Throws std::invalid_argument without `admits` or `serve`.
  static std::shared_ptr<CheckedIpcService> create(Options options);

  // A daemon's service: the checks its options carry (serviceName, identities, vouching,
  // allowsPeerUID, authorization, and clientGroup where it has one), and each admitted frame to
  // `serve` of `server` while the server lives; the service never keeps the server alive.
  template <class Server, class ServerOptions>
  static std::shared_ptr<CheckedIpcService> createFor(
      const std::shared_ptr<Server>& server, const ServerOptions& options, std::string loopName,
      std::string logSubsystem, std::function<bool(const CodeIdentity&)> admits,
      void (Server::*serve)(const IpcConnectionPtr&, const json::Value&)) {
    Options made{.serviceName = options.serviceName,
                 .loopName = std::move(loopName),
                 .logSubsystem = std::move(logSubsystem),
                 .admits = std::move(admits),
                 .serve =
                     [weak = std::weak_ptr<Server>(server), serve](const IpcConnectionPtr& connection,
                                                                   const json::Value& frame) {
                       if (auto self = weak.lock()) ((*self).*serve)(connection, frame);
                     },
                 .identities = options.identities,
                 .vouching = options.vouching,
                 .allowsPeerUID = options.allowsPeerUID,
                 .authorization = options.authorization};
    if constexpr (requires { options.clientGroup; }) made.clientGroup = options.clientGroup;
    return create(std::move(made));
  }
  ~CheckedIpcService();

  std::expected<void, IpcError> start();
  // Closes the listener and every connection.
  void stop();

  // Sends `reply` as the answer to request `id`.
  static void answer(IpcConnection& connection, std::int64_t id, json::Value reply);

  // Runs `step`, one request's handling, in the order the connection's requests came: at once,
  // unless an earlier one still waits for its authorization, then once that has been answered.
  void inOrder(const IpcConnectionPtr& connection, std::function<void()> step);
  // From a step: the connection's later steps wait until release(), or until an authorize() ends.
  void hold(const IpcConnectionPtr& connection);
  // Ends the wait of the connection's steps and runs those that waited, until one waits again.
  void release(const IpcConnectionPtr& connection);
  // From a step, or while held: may the connection's peer do `actionId`? `done` gets nothing when
  // it may: at once for root, who can change what any helper guards anyway; otherwise once the
  // check has asked about the peer's process (pid and start time, so a pid that changed hands is
  // not asked about), on the check's thread. The connection's later steps wait until `done` has
  // returned, and then run.
  void authorize(const IpcConnectionPtr& connection, std::string_view actionId, Authorized done);

 private:
  explicit CheckedIpcService(Options options);
  void accept(IpcConnectionPtr connection);
  std::optional<std::string> refusal(const IpcConnection& connection) const;
  void release(const IpcConnection* connection);

  struct Order {
    bool waiting = false;
    bool draining = false;
    std::deque<std::function<void()>> steps;
  };

  Options options_;
  const Logger log_;
  // Shared only so an authorization's answer can reach it without holding the service.
  std::shared_ptr<IpcLoop> loop_;
  std::mutex lock_;
  std::unique_ptr<IpcListener> listener_;
  std::map<const IpcConnection*, IpcConnectionPtr> connections_;
  std::mutex orderLock_;
  std::map<const IpcConnection*, Order> orders_;
};

}  // namespace corvane
