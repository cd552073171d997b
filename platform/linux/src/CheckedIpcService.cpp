#include "corvane/platform/linux/CheckedIpcService.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "corvane/platform/IpcFileHandle.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/OwnerUIDCache.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"

namespace corvane {

std::optional<std::uint32_t> readOwnerUID(const std::filesystem::path& etcDirectory) {
  const std::filesystem::path path = etcDirectory / "filter.json";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // The file checked is the file read: no second open by name.
  IpcFileHandle file(fd);
  struct ::stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Whoever may write this file decides who may talk to the filter and its helpers.
  if (!filetrust::isGuarded(info, 0) && !filetrust::isGuarded(info, ::geteuid())) return std::nullopt;
  std::expected<std::string, IpcError> text = readRegularFile(file, 64 * 1024);
  if (!text) return std::nullopt;
  json::Result<std::uint32_t> uid = json::decode([&] {
    json::Result<json::Value> value = json::parse(*text);
    if (!value) json::fail(value.error().message);
    return json::Reader(*value).integer<std::uint32_t>("ownerUID");
  });
  if (!uid) return std::nullopt;
  return *uid;
}

IpcAdmissionPtr rootOrOwnerAdmission(std::function<bool(std::uint32_t)> allowsPeerUID, Logger log, std::size_t perUID) {
  IpcAdmission::Settings settings;
  if (allowsPeerUID) {
    settings.mayConnect = [allows = std::move(allowsPeerUID)](uid_t uid) { return allows(uid); };
  } else {
    auto owner = std::make_shared<OwnerUIDCache>(paths::etcDirectory());
    settings.mayConnect = [owner](uid_t uid) { return owner->isRootOrOwner(uid); };
  }
  settings.perUID = perUID;
  settings.refused = [log = std::move(log), perUID](uid_t uid, pid_t pid, IpcAdmission::Refusal why,
                                                    std::uint64_t suppressed) {
    std::string line = "client refused, pid " + std::to_string(pid) + ": user " + std::to_string(uid);
    line += why == IpcAdmission::Refusal::noRole
                ? " is neither root nor the owner of this computer"
                : " already holds its " + std::to_string(perUID) + " connections to this service";
    if (suppressed > 0) line += " (" + std::to_string(suppressed) + " more of this user's refused unlogged before)";
    log.error(line);
  };
  return IpcAdmission::create(std::move(settings));
}

std::shared_ptr<CheckedIpcService> CheckedIpcService::create(Options options) {
  if (!options.admits || !options.serve) throw std::invalid_argument("CheckedIpcService needs admits and serve.");
  if (!options.identities) {
    options.identities = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  }
  if (!options.vouching) options.vouching = std::make_shared<ProcProcessVouching>();
  if (!options.clientGroup) options.clientGroup = ClientGroup::resolve();
  if (!options.clientGroup->gid()) Logger(options.logSubsystem, "xpc").error(ClientGroup::missingSentence());
  return std::shared_ptr<CheckedIpcService>(new CheckedIpcService(std::move(options)));
}

CheckedIpcService::CheckedIpcService(Options options)
    : options_(std::move(options)),
      log_(options_.logSubsystem, "xpc"),
      loop_(std::make_shared<IpcLoop>(options_.loopName)) {}

CheckedIpcService::~CheckedIpcService() { stop(); }

std::expected<void, IpcError> CheckedIpcService::start() {
  std::weak_ptr<CheckedIpcService> weak = weak_from_this();
  // Only root and the client group reach the socket; other uids that do (another user's
  // set-group-ID application) are closed as they are accepted, before any look at their process.
  auto listener = IpcListener::listen(
      *loop_, options_.serviceName,
      [weak](IpcConnectionPtr connection) {
        if (auto service = weak.lock()) service->accept(std::move(connection));
      },
      {}, rootOrOwnerAdmission(options_.allowsPeerUID, log_), options_.clientGroup->gid());
  if (!listener) {
    log_.error("listening on " + options_.serviceName + " failed: " + listener.error().message);
    return std::unexpected(listener.error());
  }
  {
    std::lock_guard guard(lock_);
    listener_ = std::move(*listener);
  }
  log_.info("listening on " + options_.serviceName);
  return {};
}

void CheckedIpcService::stop() {
  std::unique_ptr<IpcListener> listener;
  std::map<const IpcConnection*, IpcConnectionPtr> connections;
  {
    std::lock_guard guard(lock_);
    listener = std::move(listener_);
    connections.swap(connections_);
  }
  listener.reset();
  for (auto& [identity, connection] : connections) connection->close();
}

void CheckedIpcService::answer(IpcConnection& connection, std::int64_t id, json::Value reply) {
  json::Value body = json::Value::object();
  body["id"] = id;
  body["reply"] = std::move(reply);
  connection.send(body);
}

void CheckedIpcService::inOrder(const IpcConnectionPtr& connection, std::function<void()> step) {
  {
    std::lock_guard guard(orderLock_);
    Order& order = orders_[connection.get()];
    if (order.waiting || order.draining) {
      order.steps.push_back(std::move(step));
      return;
    }
  }
  step();
}

void CheckedIpcService::hold(const IpcConnectionPtr& connection) {
  std::lock_guard guard(orderLock_);
  orders_[connection.get()].waiting = true;
}

void CheckedIpcService::release(const IpcConnectionPtr& connection) { release(connection.get()); }

void CheckedIpcService::authorize(const IpcConnectionPtr& connection, std::string_view actionId, Authorized done) {
  hold(connection);
  const IpcPeer& peer = connection->peer();
  if (peer.uid == 0) {
    done(std::nullopt);
    release(connection);
    return;
  }
  const auto pid = static_cast<std::int32_t>(peer.pid);
  const std::optional<AuditToken> token = options_.identities->auditToken(pid);
  if (!options_.authorization || !token) {
    log_.notice("client pid " + std::to_string(pid) + " cannot be asked about " + std::string(actionId));
    done(Refusal{true, options_.authorization ? "its process could not be named" : "no authorization check"});
    release(connection);
    return;
  }
  AuthorizationSubject subject;
  subject.pid = pid;
  subject.uid = peer.uid;
  subject.startTime = token->startTime;
  log_.notice("asking the system to authorize " + std::string(actionId) + " for client pid " + std::to_string(pid));
  std::weak_ptr<CheckedIpcService> weak = weak_from_this();
  std::weak_ptr<IpcLoop> loop = loop_;
  const IpcConnection* identity = connection.get();
  options_.authorization->check(
      std::move(subject), actionId, [weak, loop, identity, done = std::move(done)](AuthorizationAnswer answer) {
        if (answer.authorized()) {
          done(std::nullopt);
        } else {
          done(Refusal{answer.kind == AuthorizationAnswer::Kind::unavailable, std::move(answer.reason)});
        }
        // The held steps go on on the service's loop: the service is never held on the check's
        // thread, where letting go of its last reference would end the check from its own thread.
        if (const std::shared_ptr<IpcLoop> running = loop.lock()) {
          running->post([weak, identity] {
            if (auto service = weak.lock()) service->release(identity);
          });
        }
      });
}

void CheckedIpcService::release(const IpcConnection* connection) {
  {
    std::lock_guard guard(orderLock_);
    const auto it = orders_.find(connection);
    if (it == orders_.end()) return;
    it->second.waiting = false;
    if (it->second.draining) return;
    it->second.draining = true;
  }
  for (;;) {
    std::function<void()> step;
    {
      std::lock_guard guard(orderLock_);
      const auto it = orders_.find(connection);
      if (it == orders_.end()) return;
      if (it->second.waiting || it->second.steps.empty()) {
        it->second.draining = false;
        return;
      }
      step = std::move(it->second.steps.front());
      it->second.steps.pop_front();
    }
    step();
  }
}

std::optional<std::string> CheckedIpcService::refusal(const IpcConnection& connection) const {
  const IpcPeer& peer = connection.peer();
  const bool uidAllowed = options_.allowsPeerUID
                              ? options_.allowsPeerUID(peer.uid)
                              : peer.uid == 0 || peer.uid == readOwnerUID(paths::etcDirectory()).value_or(0);
  if (!uidAllowed) return "user " + std::to_string(peer.uid) + " is neither root nor the owner of this computer";
  if (!peer.executable) return std::string("its program cannot be read");
  const auto pid = static_cast<std::int32_t>(peer.pid);
  const CodeIdentitySource& source = *options_.identities;
  // The token names this very run of the process: a pid given to another program since the
  // connection was made has another token, or another executable than the one read at accept.
  std::optional<CodeIdentity> code;
  if (std::optional<AuditToken> token = source.auditToken(pid)) {
    const std::optional<std::string> path = source.executablePath(pid);
    if (path && std::filesystem::path(*path) == *peer.executable) code = source.identityOfProcess(*token);
  }
  if (!code || !options_.admits(*code)) return std::string("it is not the Corvane app");
  if (std::expected<void, std::string> vouched =
          options_.vouching->vouch(VouchingSubject::ofPeer(peer, options_.clientGroup->heldBy(peer)));
      !vouched) {
    return "its process is not vouched for: " + vouched.error();
  }
  // As the filter's roles: only the installed, set-group-ID application started without a tracer.
  if (std::optional<std::string> why = options_.clientGroup->refusal(peer)) return why;
  return std::nullopt;
}

void CheckedIpcService::accept(IpcConnectionPtr connection) {
  const std::string pid = std::to_string(connection->peer().pid);
  if (std::optional<std::string> why = refusal(*connection)) {
    log_.error("client refused, pid " + pid + ": " + *why);
    connection->close();
    return;
  }
  log_.info("client accepted, pid " + pid);
  const IpcConnection* identity = connection.get();
  {
    std::lock_guard guard(lock_);
    connections_[identity] = connection;
  }
  std::weak_ptr<CheckedIpcService> weakService = weak_from_this();
  std::weak_ptr<IpcConnection> weakConnection = connection;
  connection->start(IpcConnection::Handlers{[weakService, weakConnection](IpcMessage message) {
                                              auto service = weakService.lock();
                                              auto current = weakConnection.lock();
                                              if (service && current) service->options_.serve(current, message.body);
                                            },
                                            [weakService, identity](IpcCloseReason) {
                                              if (auto service = weakService.lock()) {
                                                {
                                                  std::lock_guard guard(service->lock_);
                                                  service->connections_.erase(identity);
                                                }
                                                std::lock_guard guard(service->orderLock_);
                                                service->orders_.erase(identity);
                                              }
                                            }});
}

}  // namespace corvane
