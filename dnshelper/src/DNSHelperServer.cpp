#include "corvane/dnshelper/DNSHelperServer.hpp"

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

constexpr const char* malformedHosts = "Malformed hosts request.";

// The machine owner's uid from filter.json, read as the filter reads it.
std::optional<std::uint32_t> ownerUID() {
  const std::filesystem::path path = paths::etcDirectory() / "filter.json";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct ::stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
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

DNSHelperReply replyOf(const HostsStore::Result& result) {
  if (!result) return DNSHelperReply::failure(result.error());
  return {true, std::nullopt, *result};
}

}  // namespace

std::shared_ptr<DNSHelperServer> DNSHelperServer::create(Options options) {
  if (!options.hosts || !options.strand)
    throw std::invalid_argument("DNSHelperServer needs a hosts store and a strand.");
  if (!options.now) options.now = [] { return Date::now(); };
  if (!options.identities) {
    options.identities = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  }
  if (!options.vouching) options.vouching = std::make_shared<ProcProcessVouching>();
  return std::shared_ptr<DNSHelperServer>(new DNSHelperServer(std::move(options)));
}

DNSHelperServer::DNSHelperServer(Options options)
    : options_(std::move(options)), loop_(std::make_unique<IpcLoop>("quillot.corvane.dnshelper.ipc")) {}

DNSHelperServer::~DNSHelperServer() { stop(); }

std::expected<void, IpcError> DNSHelperServer::start() {
  std::weak_ptr<DNSHelperServer> weak = weak_from_this();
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

void DNSHelperServer::stop() {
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

std::optional<std::string> DNSHelperServer::refusal(const IpcConnection& connection) const {
  const IpcPeer& peer = connection.peer();
  const bool uidAllowed =
      options_.allowsPeerUID ? options_.allowsPeerUID(peer.uid) : peer.uid == 0 || peer.uid == ownerUID().value_or(0);
  if (!uidAllowed) return "user " + std::to_string(peer.uid) + " is neither root nor the owner of this computer";
  if (!peer.executable) return std::string("its program cannot be read");
  const auto pid = static_cast<std::int32_t>(peer.pid);
  const CodeIdentitySource& source = *options_.identities;
  std::optional<CodeIdentity> code;
  if (std::optional<AuditToken> token = source.auditToken(pid)) {
    const std::optional<std::string> path = source.executablePath(pid);
    if (path && std::filesystem::path(*path) == *peer.executable) code = source.identityOfProcess(*token);
  }
  if (!code || code->signingIdentifier != "quillot.corvane" || code->teamIdentifier != "QJ2HV6TW3Z") {
    return std::string("it is not the Corvane app");
  }
  if (std::expected<void, std::string> vouched = options_.vouching->vouch(VouchingSubject::ofPeer(peer)); !vouched) {
    return "its process is not vouched for: " + vouched.error();
  }
  return std::nullopt;
}

void DNSHelperServer::accept(IpcConnectionPtr connection) {
  const auto pid = static_cast<std::int32_t>(connection->peer().pid);
  if (std::optional<std::string> why = refusal(*connection)) {
    log_.error("client refused, pid " + std::to_string(pid) + ": " + *why);
    connection->close();
    return;
  }
  log_.info("client accepted, pid " + std::to_string(pid));
  const IpcConnection* identity = connection.get();
  {
    std::lock_guard guard(lock_);
    connections_[identity] = connection;
  }
  std::weak_ptr<DNSHelperServer> weakServer = weak_from_this();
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

void DNSHelperServer::serve(const IpcConnectionPtr& connection, const json::Value& frame) {
  if (!frame.is_object()) return;
  const auto id = frame.find("id");
  const auto method = frame.find("method");
  if (id == frame.end() || !id->is_number_integer() || method == frame.end() || !method->is_string()) return;
  const std::int64_t requestID = id->get<std::int64_t>();
  auto answer = [connection, requestID](json::Value reply) {
    json::Value body = json::Value::object();
    body["id"] = requestID;
    body["reply"] = std::move(reply);
    connection->send(body);
  };
  const std::string selector = method->get<std::string>();
  const json::Value args =
      frame.contains("args") && frame["args"].is_array() ? frame["args"] : json::Value(json::Value::array());
  HostsStore* hosts = options_.hosts;
  const std::function<Date()> now = options_.now;
  if (selector == "helloWithReply:") {
    answer(1);
  } else if (selector == "applyHosts:withReply:") {
    json::Result<HostsChangeRequest> request = args.size() == 1
                                                   ? json::from<HostsChangeRequest>(args[0])
                                                   : json::Result<HostsChangeRequest>(std::unexpected(json::Error{}));
    if (!request) {
      answer(json::to(DNSHelperReply::failure(malformedHosts)));
      return;
    }
    options_.strand([hosts, now, answer, request = std::move(*request)] {
      answer(json::to(replyOf(hosts->apply(request, now()))));
    });
  } else if (selector == "listHostsBackupsWithReply:") {
    options_.strand(
        [hosts, answer] { answer(json::writeRecords(hosts->listBackups(), json::DateForm::referenceSeconds)); });
  } else if (selector == "restoreHostsBackup:expectedDigest:withReply:") {
    if (args.size() != 2 || !args[0].is_string() || !args[1].is_string()) {
      answer(json::to(DNSHelperReply::failure("That is not a Corvane hosts backup.")));
      return;
    }
    options_.strand([hosts, now, answer, name = args[0].get<std::string>(), digest = args[1].get<std::string>()] {
      answer(json::to(replyOf(hosts->restore(name, digest, now()))));
    });
  } else {
    log_.error("unknown request " + escapedForLog(selector) + " answered with nothing");
    answer(nullptr);
  }
}

}  // namespace corvane
