#include "corvane/platform/sim/FilterHostControlServer.hpp"

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/FilterHostControl.hpp"

namespace corvane {

namespace {

json::Value refusal(std::string sentence) { return {{"error", std::move(sentence)}}; }

// The one argument of a request, which must be an object.
const json::Value* onlyObject(const json::Value& args) {
  if (args.size() != 1 || !args[0].is_object()) return nullptr;
  return &args[0];
}

// Answers the requests of every connection; shared with the workers, which may finish a request
// after the server has gone.
class RequestHandler {
 public:
  using Methods = std::map<std::string, std::function<json::Value(const json::Value& args)>>;

  RequestHandler(std::shared_ptr<SimulatedFilterHost> host, CodeIdentitySourcePtr processes, Methods methods)
      : host_(std::move(host)),
        processes_(std::move(processes)),
        methods_(std::move(methods)),
        log_("quillot.corvane.filter", "control") {}

  void handle(IpcConnection& connection, const json::Value& body) const {
    const auto method = body.find("method");
    const auto id = body.find("id");
    if (method == body.end() || !method->is_string()) {
      log_.notice("ignored a control message without a method");
      return;
    }
    const std::string name = method->get<std::string>();
    if (id == body.end() || !(id->is_number_integer() || id->is_number_unsigned())) {
      log_.notice("ignored the control message \"" + escapedForLog(name) + "\": it has no request id");
      return;
    }
    const auto args = body.find("args");
    json::Value reply;
    if (args == body.end() || !args->is_array()) {
      reply = refusal("The arguments of \"" + name + "\" must be an array.");
    } else {
      reply = answer(name, *args);
    }
    connection.send(json::Value{{"id", *id}, {"reply", std::move(reply)}});
  }

  const Logger& log() const { return log_; }

 private:
  json::Value answer(const std::string& method, const json::Value& args) const {
    if (method == FilterHostControl::newFlowMethod) return newFlow(args);
    if (method == FilterHostControl::dataMethod) return data(args, false);
    if (method == FilterHostControl::completeMethod) return data(args, true);
    if (const auto more = methods_.find(method); more != methods_.end()) return more->second(args);
    return refusal("The method \"" + method + "\" is not known.");
  }

  json::Value newFlow(const json::Value& args) const {
    const json::Value* given = onlyObject(args);
    if (!given) return refusal("\"newFlow:withReply:\" takes one argument: the flow.");
    json::Value object = *given;
    if (!object.contains("identifier")) object["identifier"] = Uuid::random().text();
    json::Result<NewFlow> flow = json::from<NewFlow>(object);
    if (!flow) return refusal(flow.error().message);

    if (object.contains("pid")) {
      if (!flow->sourceAppAuditToken.empty() || !flow->sourceProcessAuditToken.empty()) {
        return refusal("A flow names its program by \"pid\" or by audit tokens, not both.");
      }
      json::Result<std::int32_t> pid = json::decode([&] { return json::Reader(object).integer<std::int32_t>("pid"); });
      if (!pid) return refusal(pid.error().message);
      if (!processes_)
        return refusal("This filter host cannot look processes up; give the flow's audit tokens instead.");
      std::optional<AuditToken> token = processes_->auditToken(*pid);
      if (!token) return refusal("No process with the id " + std::to_string(*pid) + " is running.");
      const AuditToken::Bytes bytes = token->bytes();
      flow->sourceAppAuditToken.assign(bytes.begin(), bytes.end());
      flow->sourceProcessAuditToken = flow->sourceAppAuditToken;
    }

    auto verdict = host_->injectNewFlow(*flow);
    if (!verdict) return refusal(verdict.error().message);
    return json::to(FilterHostControl::NewFlowReply{flow->identifier, *verdict});
  }

  json::Value data(const json::Value& args, bool complete) const {
    const json::Value* given = onlyObject(args);
    if (!given) {
      return refusal(std::string("\"") +
                     std::string(complete ? FilterHostControl::completeMethod : FilterHostControl::dataMethod) +
                     "\" takes one argument: an object naming the flow and the direction.");
    }
    struct Request {
      Uuid flow;
      FilterFlowDirection direction;
      std::vector<std::uint8_t> bytes;
    };
    json::Result<Request> request = json::decode([&] {
      json::Reader r(*given);
      Request out{r.uuid("flow"), r.enumeration<FilterFlowDirection>("direction", parseFilterFlowDirection), {}};
      if (!complete) {
        std::optional<std::vector<std::uint8_t>> bytes = FilterHostControl::decodeBytes(r.string("bytes"));
        if (!bytes) json::fail("The value of \"bytes\" is not Base64 text.");
        out.bytes = std::move(*bytes);
      }
      return out;
    });
    if (!request) return refusal(request.error().message);

    auto outcome = complete ? host_->completeData(request->flow, request->direction)
                            : host_->injectData(request->flow, request->direction, request->bytes);
    if (!outcome) return refusal(outcome.error().message);
    return json::to(FilterHostControl::DataReply{request->flow, std::move(*outcome)});
  }

  const std::shared_ptr<SimulatedFilterHost> host_;
  const CodeIdentitySourcePtr processes_;
  const Methods methods_;
  const Logger log_;
};

}  // namespace

struct FilterHostControlServer::State {
  struct Client {
    IpcConnectionPtr connection;
    // Takes the connection's requests in order, off the IPC loop, so a slow provider holds up
    // only its own client.
    std::shared_ptr<ThreadScheduler> worker;
  };

  std::shared_ptr<SimulatedFilterHost> host;
  IpcPeerPolicy peers;
  std::shared_ptr<const RequestHandler> handler;
  std::unique_ptr<IpcLoop> loop;
  std::unique_ptr<IpcListener> listener;
  std::uint64_t observer = 0;

  mutable std::mutex mutex;
  std::map<const IpcConnection*, Client> clients;

  static void accept(const std::weak_ptr<State>& weak, IpcConnectionPtr connection);
  void resumed(const SimulatedFilterHost::Resume& resume) const;
};

void FilterHostControlServer::State::accept(const std::weak_ptr<State>& weak, IpcConnectionPtr connection) {
  const std::shared_ptr<State> state = weak.lock();
  if (!state) return;
  if (auto trusted = state->peers.check(connection->peer()); !trusted) {
    state->handler->log().notice("refused a control connection: " + trusted.error().message);
    connection->close();
    return;
  }
  auto worker = std::make_shared<ThreadScheduler>("quillot.corvane.filter.control");
  {
    std::lock_guard lock(state->mutex);
    state->clients[connection.get()] = {connection, worker};
  }
  const IpcConnection* key = connection.get();
  std::weak_ptr<IpcConnection> weakConnection = connection;
  std::weak_ptr<ThreadScheduler> weakWorker = worker;
  connection->start({[handler = state->handler, weakConnection, weakWorker](IpcMessage message) {
                       const std::shared_ptr<ThreadScheduler> worker = weakWorker.lock();
                       if (!worker) return;
                       worker->post([handler, weakConnection, body = std::move(message.body)] {
                         if (const IpcConnectionPtr connection = weakConnection.lock())
                           handler->handle(*connection, body);
                       });
                     },
                     [weak, key](IpcCloseReason) {
                       const std::shared_ptr<State> state = weak.lock();
                       if (!state) return;
                       Client gone;
                       {
                         std::lock_guard lock(state->mutex);
                         auto found = state->clients.find(key);
                         if (found == state->clients.end()) return;
                         gone = std::move(found->second);
                         state->clients.erase(found);
                       }
                       // Destroying the worker waits for the request under way, outside the lock.
                     }});
}

void FilterHostControlServer::State::resumed(const SimulatedFilterHost::Resume& resume) const {
  auto frame = encodeIpcFrame(
      json::Value{{"event", FilterHostControl::resumedEvent}, {"args", json::Value::array({json::to(resume)})}});
  if (!frame) return;
  std::vector<IpcConnectionPtr> connections;
  {
    std::lock_guard lock(mutex);
    for (const auto& [key, client] : clients) connections.push_back(client.connection);
  }
  for (const IpcConnectionPtr& connection : connections) connection->send(*frame);
}

std::expected<std::unique_ptr<FilterHostControlServer>, IpcError> FilterHostControlServer::listen(
    std::shared_ptr<SimulatedFilterHost> host, Options options) {
  return listenAt(std::move(host), paths::serviceSocket(FilterHostControl::service), std::move(options));
}

std::expected<std::unique_ptr<FilterHostControlServer>, IpcError> FilterHostControlServer::listenAt(
    std::shared_ptr<SimulatedFilterHost> host, std::filesystem::path socketPath, Options options) {
  auto state = std::make_shared<State>();
  state->host = host;
  std::vector<uid_t> uids = options.allowedUids;
  if (uids.empty()) uids = {0, ::geteuid()};
  state->peers = IpcPeerPolicy{std::move(uids), {}, false};
  state->handler =
      std::make_shared<const RequestHandler>(std::move(host), std::move(options.processes), std::move(options.methods));
  state->loop = std::make_unique<IpcLoop>("filter.control");

  std::weak_ptr<State> weak = state;
  auto listener = IpcListener::listenAt(
      *state->loop, std::move(socketPath),
      [weak](IpcConnectionPtr connection) { State::accept(weak, std::move(connection)); }, options.limits);
  if (!listener) return std::unexpected(listener.error());
  state->listener = std::move(*listener);
  state->observer = state->host->addResumeObserver([weak](const SimulatedFilterHost::Resume& resume) {
    if (const std::shared_ptr<State> state = weak.lock()) state->resumed(resume);
  });
  return std::unique_ptr<FilterHostControlServer>(new FilterHostControlServer(std::move(state)));
}

FilterHostControlServer::FilterHostControlServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

FilterHostControlServer::~FilterHostControlServer() {
  state_->host->removeResumeObserver(state_->observer);
  state_->listener.reset();
  std::map<const IpcConnection*, State::Client> clients;
  {
    std::lock_guard lock(state_->mutex);
    clients.swap(state_->clients);
  }
  for (auto& [key, client] : clients) client.connection->close();
  // The workers finish the requests under way as they go.
  clients.clear();
  state_->loop.reset();
}

const std::filesystem::path& FilterHostControlServer::socketPath() const { return state_->listener->socketPath(); }

std::size_t FilterHostControlServer::connectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->clients.size();
}

}  // namespace corvane
