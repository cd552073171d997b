#include "corvane/filter/XPCClients.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "corvane/platform/linux/IpcFrame.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"

namespace corvane {

bool XPCClients::holdsAppRole(const Client& client, std::uint32_t uid) {
  return client.role == XPCClientRole::app && client.uid == uid && !client.leaving;
}

XPCClients::XPCClients(Options options) : options_(std::move(options)) {
  if (!options_.provider) throw std::invalid_argument("The filter's client list needs a rules provider.");
  if (!options_.processes) options_.processes = std::make_shared<ProcProcessTable>();
  if (!options_.clock) throw std::invalid_argument("The filter's client list needs a clock.");
}

XPCClients::Listing XPCClients::add(const IpcConnectionPtr& connection, XPCClientRole role, std::int32_t pid,
                                    std::uint32_t uid) {
  std::lock_guard guard(lock_);
  const bool listed = std::any_of(clients_.begin(), clients_.end(),
                                  [&](const auto& client) { return client->connection == connection; });
  if (listed) return Listing::alreadyListed;
  if (role == XPCClientRole::app && std::any_of(clients_.begin(), clients_.end(), [&](const auto& client) {
        return holdsAppRole(*client, uid) && client->pid != pid;
      })) {
    return Listing::appRoleHeld;
  }
  auto client = std::make_shared<Client>();
  client->connection = connection;
  client->role = role;
  client->pid = pid;
  client->uid = uid;
  clients_.push_back(std::move(client));
  return Listing::listed;
}

std::optional<XPCClients::Holder> XPCClients::appRoleHolder(std::uint32_t uid) {
  std::lock_guard guard(lock_);
  const auto it =
      std::find_if(clients_.begin(), clients_.end(), [&](const auto& client) { return holdsAppRole(*client, uid); });
  if (it == clients_.end()) return std::nullopt;
  return Holder{(*it)->pid};
}

bool XPCClients::anotherHoldsAppRole(std::uint32_t uid, std::int32_t pid) {
  std::lock_guard guard(lock_);
  return std::any_of(clients_.begin(), clients_.end(),
                     [&](const auto& client) { return holdsAppRole(*client, uid) && client->pid != pid; });
}

void XPCClients::releaseAppRole(const IpcConnection* connection) {
  std::lock_guard guard(lock_);
  for (const auto& client : clients_) {
    if (client->connection.get() == connection) client->leaving = true;
  }
}

bool XPCClients::remove(const IpcConnection* connection) {
  std::shared_ptr<Client> gone;
  {
    std::lock_guard guard(lock_);
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [&](const auto& client) { return client->connection.get() == connection; });
    if (it == clients_.end()) return false;
    // Released outside the lock.
    gone = std::move(*it);
    clients_.erase(it);
  }
  return true;
}

void XPCClients::clear() {
  std::vector<std::shared_ptr<Client>> gone;
  std::lock_guard guard(lock_);
  gone.swap(clients_);
}

std::size_t XPCClients::registeredClientCount() {
  std::lock_guard guard(lock_);
  return clients_.size();
}

bool XPCClients::hasAppClient() {
  std::lock_guard guard(lock_);
  return std::any_of(clients_.begin(), clients_.end(),
                     [](const auto& client) { return client->role == XPCClientRole::app; });
}

bool XPCClients::anyClientMayAnswer() {
  bool anyClient = false;
  bool anyApp = false;
  {
    std::lock_guard guard(lock_);
    anyClient = !clients_.empty();
    anyApp = std::any_of(clients_.begin(), clients_.end(),
                         [](const auto& client) { return client->role == XPCClientRole::app; });
  }
  if (!anyClient) return false;
  if (anyApp) return true;
  // Only cli clients are left; the setting is read outside our lock.
  return options_.provider->settings().answerPromptsFromCLI;
}

void XPCClients::broadcast(const FilterEvent& event) {
  // Nobody to send to: not even encoded.
  if (registeredClientCount() == 0) return;
  // An event that cannot be written is lost alone, as a client that does not read loses one.
  if (json::Result<json::Value> frame = encodeFilterEvent(event)) send(*frame);
}

void XPCClients::send(const json::Value& frame) {
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard guard(lock_);
    clients = clients_;
  }
  if (clients.empty()) return;
  // Encoded once for every client.
  std::expected<IpcFrameBytes, IpcError> bytes = encodeIpcFrame(frame);
  if (!bytes) {
    log_.error("sending to client failed: " + bytes.error().message);
    return;
  }
  for (const auto& client : clients) {
    const IpcSendStatus status = client->connection->send(*bytes);
    if (status == IpcSendStatus::queued) {
      client->failing.store(false, std::memory_order_relaxed);
      continue;
    }
    if (client->failing.exchange(true, std::memory_order_relaxed)) continue;
    const char* why = status == IpcSendStatus::queueFull ? "the client is not reading its events"
                      : status == IpcSendStatus::closed  ? "the connection is closed"
                                                         : "the event could not be sent";
    log_.error(std::string("sending to client failed: ") + why + " (pid " + std::to_string(client->pid) + ")");
  }
}

void XPCClients::sendRulesChanged(const std::vector<Rule>& rules) {
  broadcast(FilterEvent{FilterEvent::RulesChanged{rules}});
}

bool XPCClients::sendPrompt(const PromptRequest& request) {
  if (!anyClientMayAnswer()) return false;
  json::Result<json::Value> frame = encodeFilterEvent(FilterEvent{request});
  if (!frame) {
    log_.error("sending the prompt failed: " + frame.error().message);
    return false;
  }
  notePromptOwner(request);
  send(*frame);
  return true;
}

void XPCClients::notePromptOwner(const PromptRequest& request) {
  const Date now = options_.clock->now();
  // The asker as it is now, while its flow is held: its start time, session and terminal.
  std::optional<ProcessLineage> asker = options_.processes->lineage(request.event.pid);
  std::lock_guard guard(lock_);
  std::erase_if(promptOwners_, [&](const auto& entry) { return !(entry.second.deadline + promptOwnerGrace > now); });
  promptOwners_[request.id] = PromptOwner{request.event.pid, request.deadline, std::move(asker)};
}

std::optional<XPCClients::PromptOwner> XPCClients::promptOwner(const Uuid& id) {
  std::lock_guard guard(lock_);
  const auto it = promptOwners_.find(id);
  if (it == promptOwners_.end()) return std::nullopt;
  return it->second;
}

void XPCClients::forgetPromptOwner(const Uuid& id) {
  std::lock_guard guard(lock_);
  promptOwners_.erase(id);
}

}  // namespace corvane
