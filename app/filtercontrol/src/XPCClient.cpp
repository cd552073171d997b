#include "corvane/app/filtercontrol/XPCClient.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <utility>

#include "corvane/platform/IpcFileHandle.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {

namespace {

std::string delayText(XPCClient::Duration delay) {
  const auto milliseconds = delay.count();
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  char text[32];
  formatWithDecimalPoint(text, sizeof text, "%.3g s", static_cast<double>(milliseconds) / 1000.0);
  return text;
}

// What the application's callers are given: the answer, or absent for no answer.
template <class T>
std::optional<T> answerOf(FilterReply<T> reply) {
  if (!reply.answered) return std::nullopt;
  return std::move(reply.value);
}

}  // namespace

XPCClient::Settings XPCClient::Settings::fromEnvironment(std::optional<std::string_view> buildVersion) {
  Settings settings;
  settings.serviceNames = filterServiceNameCandidates(buildVersion);
  std::filesystem::path executable{std::string(installedFilterExecutable)};
  if (const auto configured = testseams::value("CORVANE_APP_FILTER_EXECUTABLE");
      configured && configured->starts_with('/')) {
    executable = *configured;
  }
  settings.serverPolicy = IpcPeerPolicy::rootServer(executable);
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANE_APP_TRUST_UID"))
    settings.serverPolicy = *ownUser;
  return settings;
}

XPCClient::XPCClient(Settings settings, SchedulerPtr mainThread, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      mainThread_(std::move(mainThread)),
      log_("quillot.corvane", "xpc") {
  FilterServiceClient::Settings link;
  link.role = XPCClientRole::app;
  link.serviceNames = settings_.serviceNames;
  link.serverPolicy = settings_.serverPolicy;
  link.registerTimeout = settings_.registerTimeout;
  // Every callback lands on the main thread.
  link.scheduler = mainThread_;
  link.label = "corvane.xpc";
  client_ = std::make_unique<FilterServiceClient>(std::move(link), handlers());
}

XPCClient::~XPCClient() { client_.reset(); }

FilterServiceClient::Handlers XPCClient::handlers() {
  FilterServiceClient::Handlers handlers;
  handlers.state = [this](FilterLinkState state) { linkChanged(state); };
  handlers.note = [this](const FilterServiceClient::Note& note) { noted(note); };
  handlers.flow = [this](FlowEvent flow) { Q_EMIT flowReceived(flow); };
  handlers.prompt = [this](PromptRequest request) { Q_EMIT promptReceived(request); };
  handlers.rulesChanged = [this](std::vector<Rule> rules) { Q_EMIT rulesReceived(rules); };
  handlers.traffic = [this](TrafficSnapshot snapshot) { Q_EMIT trafficReceived(snapshot); };
  handlers.dns = [this](DNSActivity activity) { Q_EMIT dnsReceived(activity); };
  return handlers;
}

void XPCClient::setIsConnected(bool value) {
  if (isConnected_ == value) return;
  isConnected_ = value;
  Q_EMIT isConnectedChanged();
}

void XPCClient::setRefusedByFilter(bool value) {
  if (refusedByFilter_ == value) return;
  refusedByFilter_ = value;
  Q_EMIT refusedByFilterChanged();
}

// ---------------------------------------------------------------------------------------------
// Wiring

void XPCClient::attach(LinkedModules* modules) {
  for (const QMetaObject::Connection& connection : moduleConnections_) disconnect(connection);
  moduleConnections_.clear();
  modules_ = modules;
  if (!modules_) return;
  QPointer<XPCClient> self(this);
  LinkedModules::Senders senders;
  senders.tracker = [self](const std::vector<std::string>& domains) {
    if (self) self->updateTrackerList(domains);
  };
  senders.index = [self](const std::filesystem::path& file, const std::string& sha256, std::int64_t hashCount) {
    if (self) self->updateBlocklistIndex(file, sha256, hashCount);
  };
  senders.inbound = [self](const std::vector<InboundBlockList::Entry>& entries) {
    if (self) self->updateInboundBlocks(entries);
  };
  modules_->installSenders(std::move(senders));
  // What the filter reports that the modules follow.
  moduleConnections_ = {
      connect(this, &XPCClient::flowReceived, modules,
              [modules](const FlowEvent& flow) { modules->observeFlow(flow); }),
      connect(this, &XPCClient::dnsReceived, modules,
              [modules](const DNSActivity& activity) { modules->recordDNSActivity(activity); }),
  };
  if (isConnected_) sendModuleState();
}

// What the modules give the filter: the blocklist's lists and the inbound blocks.
void XPCClient::sendModuleState() {
  if (!modules_) return;
  modules_->resendBlocklist();
  if (modules_) updateInboundBlocks(modules_->inboundBlocks().entries);
}

// ---------------------------------------------------------------------------------------------
// The connection

void XPCClient::start() { client_->start(); }

void XPCClient::reconnectNow() { client_->retryNow(); }

void XPCClient::linkChanged(FilterLinkState state) {
  if (state == FilterLinkState::up) {
    setIsConnected(true);
    log_.info("registered with the filter");
    afterRegister();
    return;
  }
  setIsConnected(false);
  // A connection replaced on purpose is no drop.
  if (state == FilterLinkState::connecting) return;
  Q_EMIT dropped();
}

void XPCClient::noted(const FilterServiceClient::Note& note) {
  using Kind = FilterServiceClient::Note::Kind;
  switch (note.kind) {
    case Kind::attemptFailed: log_.debug("connecting to " + note.service + " failed: " + note.message); return;
    case Kind::tryingNext: log_.info("trying " + note.service); return;
    case Kind::waiting: log_.info("reconnecting in " + delayText(note.delay)); return;
    case Kind::callFailed: log_.error("filter call failed: " + note.message); return;
    case Kind::registration:
      // The filter refuses a registration only while another instance of the application holds
      // the app role for this user: this one cannot answer, and says so once.
      if (note.answered && !note.accepted && !anotherInstanceSaid_) {
        anotherInstanceSaid_ = true;
        log_.error("Corvane is already running: the filter answers another instance of it for this user.");
        Q_EMIT anotherInstanceAnswers();
      }
      return;
    case Kind::opened:
    case Kind::closed: return;
  }
}

void XPCClient::afterRegister() {
  Q_EMIT registered();
  sendModuleState();
  Q_EMIT connected();
}

void XPCClient::noteCheckIn(bool emptyReply, std::int64_t generation) {
  if (generation != this->generation()) return;
  if (!emptyReply) {
    setRefusedByFilter(false);
    retriedAfterRefusal_ = false;
    return;
  }
  if (!refusedByFilter_) {
    log_.fault("the filter did not recognise this app at check-in; its rules and settings are not applied");
    setRefusedByFilter(true);
  }
  if (!retriedAfterRefusal_) {
    retriedAfterRefusal_ = true;
    client_->reconnect();
  }
}

// ---------------------------------------------------------------------------------------------
// Requests

void XPCClient::appCheckIn(std::function<void(std::optional<CrashWatchStatus>)> done, Duration timeout) {
  using Status = std::optional<CrashWatchStatus>;
  whileRegistered<Status>(
      [this, timeout](std::function<void(Status)> deliver) {
        const std::int64_t generation = this->generation();
        client_->appCheckIn(timeout, [this, generation, deliver](FilterReply<Status> reply) {
          if (reply.answered) noteCheckIn(!reply.value.has_value(), generation);
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::fetchFilterVersion(std::function<void(std::optional<std::string>)> done, Duration timeout) {
  using Answer = std::optional<std::string>;
  whileRegistered<Answer>(
      [this, timeout](std::function<void(Answer)> deliver) {
        client_->fetchFilterVersion(timeout, [deliver](FilterReply<std::string> reply) {
          if (deliver) deliver(answerOf(std::move(reply)));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::appGoodbye(Duration timeout) {
  if (isConnected_) client_->appGoodbye(timeout);
}

void XPCClient::updateBlocklistIndex(const std::filesystem::path& file, const std::string& sha256,
                                     std::int64_t expectedCount) {
  if (!client_->hasConnection()) return;
  auto handle = std::make_shared<IpcFileHandle>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!handle->valid()) {
    log_.error("blocklist index not readable at " + escapedForLog(file.string()));
    return;
  }
  client_->updateBlocklistIndex(handle->get(), sha256, blocklistIndexTimeout,
                                [this, handle, expectedCount](FilterReply<std::int64_t> reply) {
                                  handle->reset();
                                  reportBlocklistReply(answerOf(std::move(reply)), expectedCount);
                                });
}

void XPCClient::reportBlocklistReply(std::optional<std::int64_t> answer, std::int64_t expectedCount) {
  if (!answer) {
    log_.error("filter did not confirm the blocklist index");
  } else if (*answer < 0) {
    log_.error("filter refused the blocklist index");
  } else if (*answer == expectedCount) {
    log_.info("filter mapped " + std::to_string(*answer) + " blocklist hashes");
  } else {
    log_.error("filter mapped " + std::to_string(*answer) + " blocklist hashes, expected " +
               std::to_string(expectedCount));
  }
}

// ---------------------------------------------------------------------------------------------
// The module centres' pushes

void XPCClient::updateTrackerList(const std::vector<std::string>& domains) {
  client_->updateTrackerList(domains, settings_.pushTimeout, nullptr);
}

void XPCClient::updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries) {
  client_->updateInboundBlocks(entries, settings_.pushTimeout, nullptr);
}

}  // namespace corvane
