#include "corvane/cli/Link.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"
#include "corvane/cli/FlowLabels.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

LinkSettings LinkSettings::fromEnvironment() {
  LinkSettings settings;
  settings.serviceNames = filterServiceNameCandidates(corvanectlBundleVersion);
  settings.debug = std::getenv("CORVANECTL_DEBUG") != nullptr;
  std::filesystem::path executable{std::string(installedFilterExecutable)};
  if (const char* configured = std::getenv("CORVANECTL_FILTER_EXECUTABLE"); configured && *configured == '/') {
    executable = configured;
  }
  settings.serverPolicy = IpcPeerPolicy::rootServer(executable);
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANECTL_TRUST_UID")) settings.serverPolicy = *ownUser;
  return settings;
}

void writeDebugLine(std::string_view message) {
  std::string line = "[corvanectl] ";
  line += message;
  line += '\n';
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(2, line.data() + written, line.size() - written);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

std::string flowDebugText(const FlowEvent& event) {
  std::string text = "flow " + programName(event.app.path) + " -> " + destinationLabel(event) + " parent=";
  text += event.parent ? programName(event.parent->path) : std::string("none");
  return terminalSafe(text);
}

struct Link::Shared {
  Shared(MonitorStore& store, LinkSettings settings)
      : store(store),
        settings(std::move(settings)),
        loop("corvanectl.link"),
        timers(std::make_shared<ThreadScheduler>("corvanectl.link")),
        client(loop, this->settings.serverPolicy) {}

  void debug(std::string_view message) const {
    if (settings.debug) writeDebugLine(message);
  }

  bool isCurrent(std::uint64_t generation) {
    std::lock_guard guard(mutex);
    return generation == this->generation;
  }

  void registerAnswered(std::uint64_t generation, bool accepted) {
    debug(std::string("register reply: accepted=") + (accepted ? "true" : "false"));
    // A late answer of a replaced connection says nothing about the current one.
    if (!isCurrent(generation)) return;
    store.withLock([&](MonitorStore::Locked& locked) { locked.setConnected(accepted); });
  }

  void connectionEnded(std::uint64_t generation) {
    if (isCurrent(generation)) {
      store.withLock([](MonitorStore::Locked& locked) { locked.setConnected(false); });
    }
    debug("connection " + std::to_string(generation) + " invalidated or interrupted");
  }

  void received(IpcMessage& message) {
    json::Result<Frame> frame = json::from<Frame>(message.body);
    if (!frame) return;
    json::Result<const AppEventSchema*> event = checkAppEvent(*frame);
    if (!event) return;
    const Frame::Event* pushed = frame->as<Frame::Event>();
    if (pushed == nullptr || pushed->args.size() != 1) return;
    const json::Value& data = pushed->args.front();
    switch ((*event)->event) {
      case AppEvent::flowEvent: {
        json::Result<FlowEvent> flow = json::from<FlowEvent>(data);
        if (!flow) return;
        if (settings.debug) debug(flowDebugText(*flow));
        store.ingest(*flow);
        if (onEvent) onEvent(*flow);
        return;
      }
      case AppEvent::promptRequest: {
        json::Result<PromptRequest> prompt = json::from<PromptRequest>(data);
        if (!prompt) return;
        store.withLock([&](MonitorStore::Locked& locked) { locked.addPrompt(*prompt); });
        return;
      }
      case AppEvent::trafficSnapshot: {
        json::Result<TrafficSnapshot> traffic = json::from<TrafficSnapshot>(data);
        if (!traffic) return;
        store.ingest(std::move(*traffic));
        return;
      }
      case AppEvent::rulesChanged:
      case AppEvent::dnsActivity:
        return;
    }
  }

  MonitorStore& store;
  const LinkSettings settings;
  IpcLoop loop;
  SchedulerPtr timers;
  IpcClient client;
  EventCallback onEvent;

  mutable std::mutex mutex;  // guards the fields below
  IpcConnectionPtr connection;
  std::shared_ptr<IpcRequester> requester;
  std::uint64_t generation = 0;
  std::uint64_t attempts = 0;
};

namespace {

LinkSettings withServiceNames(LinkSettings settings) {
  if (settings.serviceNames.empty()) settings.serviceNames = filterServiceNameCandidates(std::nullopt);
  return settings;
}

}  // namespace

Link::Link(MonitorStore& store, LinkSettings settings)
    : shared_(std::make_shared<Shared>(store, withServiceNames(std::move(settings)))) {}

Link::~Link() {
  IpcConnectionPtr connection;
  {
    std::lock_guard guard(shared_->mutex);
    connection = std::move(shared_->connection);
    shared_->requester.reset();
    ++shared_->generation;  // the closing below must not touch the store
  }
  if (connection) connection->close();
}

void Link::setOnEvent(EventCallback callback) { shared_->onEvent = std::move(callback); }

std::uint64_t Link::generation() const {
  std::lock_guard guard(shared_->mutex);
  return shared_->generation;
}

void Link::connect() {
  Shared& shared = *shared_;
  std::string service;
  {
    std::lock_guard guard(shared.mutex);
    service = shared.settings.serviceNames[shared.attempts % shared.settings.serviceNames.size()];
    ++shared.attempts;
  }
  std::expected<IpcConnectionPtr, IpcError> opened = shared.client.connect(service);

  IpcConnectionPtr previous;
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(shared.mutex);
    previous = std::move(shared.connection);
    shared.requester.reset();
    if (opened) shared.connection = *opened;
    generation = ++shared.generation;
  }
  // The replaced connection's handlers carry an old generation, so its closing changes nothing.
  if (previous) previous->close();

  if (!opened) {
    shared.store.withLock([](MonitorStore::Locked& locked) { locked.setConnected(false); });
    shared.debug("connection " + std::to_string(generation) + " to " + service + " failed: " +
                 opened.error().message);
    return;
  }

  std::weak_ptr<Shared> weak = shared_;
  IpcConnection::Handlers handlers;
  handlers.message = [weak](IpcMessage message) {
    if (auto self = weak.lock()) self->received(message);
  };
  handlers.closed = [weak, generation](IpcCloseReason) {
    if (auto self = weak.lock()) self->connectionEnded(generation);
  };
  std::shared_ptr<IpcRequester> requester = IpcRequester::start(*opened, shared.timers, std::move(handlers));
  {
    std::lock_guard guard(shared.mutex);
    if (shared.generation == generation) shared.requester = requester;
  }
  shared.debug("resumed connection " + std::to_string(generation) + " to " + service);

  const std::string_view selector = schema(FilterRequest::registerWithReply).selector;
  requester->request(selector, json::Value::array(), shared.settings.registerTimeout, json::Value(false),
                     [weak, generation](IpcRequester::Outcome outcome) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (outcome.kind == IpcRequester::Outcome::Kind::timedOut ||
                           outcome.kind == IpcRequester::Outcome::Kind::notSent) {
                         self->debug("proxy error: the filter did not answer the registration.");
                       }
                       const bool accepted = outcome.kind == IpcRequester::Outcome::Kind::replied &&
                                             outcome.reply.is_boolean() && outcome.reply.get<bool>();
                       self->registerAnswered(generation, accepted);
                     });
}

void Link::answer(const Uuid& promptId, const PromptDecision& decision) {
  json::Result<json::Value> encoded = json::encode([&] { return json::to(decision); });
  if (!encoded) return;
  IpcConnectionPtr connection;
  {
    std::lock_guard guard(shared_->mutex);
    connection = shared_->connection;
  }
  if (!connection || !connection->isOpen()) return;
  const Frame frame = Frame::message(std::string(schema(FilterRequest::respondToPromptDecision).selector),
                                     {json::Value(promptId.text()), std::move(*encoded)});
  json::Result<json::Value> body = json::encode([&] { return json::to(frame); });
  if (!body) return;
  if (connection->send(*body) != IpcSendStatus::queued) shared_->debug("proxy error: the answer could not be sent.");
}

}  // namespace corvane
