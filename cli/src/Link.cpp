#include "corvane/cli/Link.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "corvane/cli/FlowLabels.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

LinkSettings LinkSettings::fromEnvironment() {
  LinkSettings settings;
  settings.serviceNames = filterServiceNameCandidates(corvanectlBuildVersion);
  settings.debug = std::getenv("CORVANECTL_DEBUG") != nullptr;
  std::filesystem::path executable{std::string(installedFilterExecutable)};
  if (const auto configured = testseams::value("CORVANECTL_FILTER_EXECUTABLE");
      configured && configured->starts_with('/')) {
    executable = *configured;
  }
  settings.serverPolicy = IpcPeerPolicy::rootServer(executable);
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANECTL_TRUST_UID"))
    settings.serverPolicy = *ownUser;
  return settings;
}

void writeToStandardError(std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(2, text.data() + written, text.size() - written);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void writeDebugLine(std::string_view message) {
  std::string line = "[corvanectl] ";
  line += message;
  line += '\n';
  writeToStandardError(line);
}

std::string flowDebugText(const FlowEvent& event) {
  std::string text = "flow " + programName(event.app.path) + " -> " + destinationLabel(event) + " parent=";
  text += event.parent ? programName(event.parent->path) : std::string("none");
  return terminalSafe(text);
}

std::optional<std::string> LinkNotices::after(FilterLinkState state) {
  switch (state) {
    case FilterLinkState::idle:
    case FilterLinkState::connecting: return std::nullopt;
    case FilterLinkState::up:
      if (!reported_) return std::nullopt;
      reported_.reset();
      break;
    case FilterLinkState::lost:
    case FilterLinkState::noSocket:
    case FilterLinkState::unreachable:
      if (reported_ == state) return std::nullopt;
      reported_ = state;
      break;
  }
  return "corvanectl: " + filterLinkSentence(state, sockets_) + "\n";
}

namespace {

FilterServiceClient::Settings clientSettings(LinkSettings settings) {
  FilterServiceClient::Settings client;
  client.role = XPCClientRole::cli;
  client.serviceNames = std::move(settings.serviceNames);
  client.serverPolicy = std::move(settings.serverPolicy);
  client.registerTimeout = settings.registerTimeout;
  client.scheduler = std::move(settings.scheduler);
  client.label = "corvanectl.link";
  return client;
}

}  // namespace

Link::Link(MonitorStore& store, LinkSettings settings) : store_(store), debug_(settings.debug) {
  FilterServiceClient::Handlers handlers;
  handlers.state = [this](FilterLinkState state) {
    store_.withLock([&](MonitorStore::Locked& locked) { locked.setConnected(state == FilterLinkState::up); });
    if (onState_) onState_(state);
  };
  handlers.note = [this](const FilterServiceClient::Note& note) { noted(note); };
  handlers.flow = [this](FlowEvent flow) { received(flow); };
  handlers.prompt = [this](PromptRequest prompt) {
    store_.withLock([&](MonitorStore::Locked& locked) { locked.addPrompt(prompt); });
  };
  handlers.traffic = [this](TrafficSnapshot traffic) { store_.ingest(std::move(traffic)); };
  client_ = std::make_unique<FilterServiceClient>(clientSettings(std::move(settings)), std::move(handlers));
}

Link::~Link() { client_.reset(); }

void Link::setOnEvent(EventCallback callback) { onEvent_ = std::move(callback); }

void Link::setOnState(StateCallback callback) { onState_ = std::move(callback); }

void Link::start() { client_->start(); }

void Link::connect() { client_->reconnect(); }

std::uint64_t Link::generation() const { return client_->generation(); }

std::vector<std::filesystem::path> Link::sockets() const { return client_->sockets(); }

void Link::debug(std::string_view message) const {
  if (debug_) writeDebugLine(message);
}

void Link::received(const FlowEvent& flow) {
  if (debug_) debug(flowDebugText(flow));
  store_.ingest(flow);
  if (onEvent_) onEvent_(flow);
}

void Link::noted(const FilterServiceClient::Note& note) const {
  if (!debug_) return;
  using Kind = FilterServiceClient::Note::Kind;
  const std::string generation = std::to_string(note.generation);
  switch (note.kind) {
    case Kind::attemptFailed:
      debug("connection " + generation + " to " + note.service + " failed: " + note.message);
      return;
    case Kind::opened: debug("resumed connection " + generation + " to " + note.service); return;
    case Kind::registration:
      if (!note.answered) debug("proxy error: the filter did not answer the registration.");
      debug(std::string("register reply: accepted=") + (note.accepted ? "true" : "false"));
      return;
    case Kind::closed: debug("connection " + generation + " invalidated or interrupted"); return;
    case Kind::tryingNext:
    case Kind::waiting:
    case Kind::callFailed: return;
  }
}

void Link::answer(const Uuid& promptId, const PromptDecision& decision) {
  const std::optional<IpcSendStatus> sent = client_->respondToPrompt(promptId, decision);
  if (sent && *sent != IpcSendStatus::queued) debug("proxy error: the answer could not be sent.");
}

}  // namespace corvane
