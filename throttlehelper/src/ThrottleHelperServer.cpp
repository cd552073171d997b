#include "corvane/throttlehelper/ThrottleHelperServer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"

namespace corvane {
namespace {

constexpr const char* productTeam = "QJ2HV6TW3Z";

std::string pidText(std::int32_t pid) { return std::to_string(pid); }

// A reply record as the frame's value; null (the empty reply) when it cannot be written.
template <class T>
json::Value replyValue(const T& record) {
  json::Result<json::Value> value = json::encode([&] { return json::to(record); });
  return value ? *value : json::Value(nullptr);
}

}  // namespace

std::optional<std::uint32_t> readOwnerUID(const std::filesystem::path& etcDirectory) {
  const std::filesystem::path path = etcDirectory / "filter.json";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct ::stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  // Whoever may write this file decides who may talk to the helper.
  if (!regular || (!filetrust::isGuarded(info, 0) && !filetrust::isGuarded(info, ::geteuid()))) return std::nullopt;
  std::expected<std::string, FileError> text = readFile(path);
  if (!text || text->size() > 65536) return std::nullopt;
  json::Result<std::uint32_t> uid = json::decode([&] {
    json::Result<json::Value> value = json::parse(*text);
    if (!value) json::fail(value.error().message);
    return json::Reader(*value).integer<std::uint32_t>("ownerUID");
  });
  if (!uid) return std::nullopt;
  return *uid;
}

bool isThrottleClient(const CodeIdentity& code) {
  if (code.teamIdentifier != productTeam || !code.signingIdentifier) return false;
  return *code.signingIdentifier == "quillot.corvane" || *code.signingIdentifier == "quillot.corvane.throttle.app";
}

std::shared_ptr<ThrottleHelperServer> ThrottleHelperServer::create(Options options) {
  if (!options.service || !options.strand) {
    throw std::invalid_argument("ThrottleHelperServer needs a service and a work strand.");
  }
  if (!options.identities) {
    options.identities = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  }
  if (!options.vouching) options.vouching = std::make_shared<ProcProcessVouching>();
  return std::shared_ptr<ThrottleHelperServer>(new ThrottleHelperServer(std::move(options)));
}

ThrottleHelperServer::ThrottleHelperServer(Options options)
    : options_(std::move(options)), loop_(std::make_unique<IpcLoop>("quillot.corvane.throttle.ipc")) {}

ThrottleHelperServer::~ThrottleHelperServer() { stop(); }

std::expected<void, IpcError> ThrottleHelperServer::start() {
  std::weak_ptr<ThrottleHelperServer> weak = weak_from_this();
  auto listener = IpcListener::listen(*loop_, options_.serviceName, [weak](IpcConnectionPtr connection) {
    if (auto server = weak.lock()) server->accept(std::move(connection));
  });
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

void ThrottleHelperServer::stop() {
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

std::optional<std::string> ThrottleHelperServer::refusal(const IpcConnection& connection) const {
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
  if (!code || !isThrottleClient(*code)) return std::string("it is not the Corvane app");
  if (std::expected<void, std::string> vouched = options_.vouching->vouch(VouchingSubject::ofPeer(peer)); !vouched) {
    return "its process is not vouched for: " + vouched.error();
  }
  return std::nullopt;
}

void ThrottleHelperServer::accept(IpcConnectionPtr connection) {
  const auto pid = static_cast<std::int32_t>(connection->peer().pid);
  if (std::optional<std::string> why = refusal(*connection)) {
    log_.error("client refused, pid " + pidText(pid) + ": " + *why);
    connection->close();
    return;
  }
  log_.info("client accepted, pid " + pidText(pid));
  const IpcConnection* identity = connection.get();
  {
    std::lock_guard guard(lock_);
    connections_[identity] = connection;
  }
  std::weak_ptr<ThrottleHelperServer> weakServer = weak_from_this();
  std::weak_ptr<IpcConnection> weakConnection = connection;
  connection->start(IpcConnection::Handlers{[weakServer, weakConnection](IpcMessage message) {
                                              auto server = weakServer.lock();
                                              auto current = weakConnection.lock();
                                              if (server && current) server->serve(current, message.body);
                                            },
                                            [weakServer, identity](IpcCloseReason) {
                                              if (auto server = weakServer.lock()) {
                                                std::lock_guard guard(server->lock_);
                                                server->connections_.erase(identity);
                                              }
                                            }});
}

void ThrottleHelperServer::serve(const IpcConnectionPtr& connection, const json::Value& frame) {
  ThrottleRequest request = ThrottleRequest::decode(frame);
  if (!request.id) return;
  const std::int64_t id = *request.id;
  auto answer = [connection, id](json::Value reply) {
    json::Value body = json::Value::object();
    body["id"] = id;
    body["reply"] = std::move(reply);
    connection->send(body);
  };
  ThrottleHelperService* service = options_.service;
  std::visit(
      [&](auto& call) {
        using Call = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<Call, ThrottleRequest::Hello>) {
          answer(1);
        } else if constexpr (std::is_same_v<Call, ThrottleRequest::Apply>) {
          if (!call.plan) {
            // Malformed: the service is not touched, so its status stays as it was.
            answer(replyValue(ThrottleHelperReply::failure(std::string(throttle_messages::malformedPlan))));
            return;
          }
          options_.strand(
              [service, answer, plan = std::move(*call.plan)] { answer(replyValue(service->apply(plan))); });
        } else if constexpr (std::is_same_v<Call, ThrottleRequest::Clear>) {
          options_.strand([service, answer] { answer(replyValue(service->clear())); });
        } else if constexpr (std::is_same_v<Call, ThrottleRequest::FetchStatus>) {
          options_.strand([service, answer] { answer(replyValue(service->status())); });
        } else {
          log_.error("unknown request " + escapedForLog(call.method) + " answered with nothing");
          answer(nullptr);
        }
      },
      request.call);
}

}  // namespace corvane
