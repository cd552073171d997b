#include "corvane/app/shell/FilterLinkConsole.hpp"

#include <system_error>
#include <utility>

#include "corvane/platform/linux/Paths.hpp"
#include "corvane/shared/protocol/FilterServiceClient.hpp"

namespace corvane {

std::string FilterLinkConsole::missingSocketLine(const std::vector<std::filesystem::path>& sockets) {
  return filterLinkSentence(FilterLinkState::noSocket, sockets);
}

std::string FilterLinkConsole::unreachableLine(const std::vector<std::filesystem::path>& sockets) {
  return filterLinkSentence(FilterLinkState::unreachable, sockets);
}

std::vector<std::filesystem::path> FilterLinkConsole::socketsOf(const XPCClient& client) {
  std::vector<std::filesystem::path> sockets;
  for (const std::string& name : client.serviceNames()) sockets.push_back(paths::serviceSocket(name));
  return sockets;
}

FilterLinkConsole::FilterLinkConsole(XPCClient* client, std::vector<std::filesystem::path> sockets,
                                     SchedulerPtr mainThread, Writer write)
    : client_(client), sockets_(std::move(sockets)), mainThread_(std::move(mainThread)), write_(std::move(write)) {
  if (!client_) return;
  wasConnected_ = client_->isConnected();
  QObject::connect(client_, &XPCClient::isConnectedChanged, &context_, [this] { connectedChanged(); });
  timer_ = mainThread_->scheduleRepeating(checkInterval, [this] { check(); });
}

FilterLinkConsole::~FilterLinkConsole() {
  if (timer_) mainThread_->cancel(*timer_);
}

void FilterLinkConsole::connectedChanged() {
  if (!client_) return;
  const bool connected = client_->isConnected();
  if (connected == wasConnected_) return;
  wasConnected_ = connected;
  if (connected) {
    reported_ = Problem::none;
    write_(connectedLine);
  } else {
    write_(lostLine);
  }
}

void FilterLinkConsole::check() {
  // Judged once after each failed attempt, while the client waits for the next: a socket that
  // appears during the wait has not been tried yet.
  if (!client_ || client_->isConnected() || !client_->isReconnectPending()) return;
  if (judgedGeneration_ == client_->generation()) return;
  judgedGeneration_ = client_->generation();
  bool present = false;
  for (const std::filesystem::path& socket : sockets_) {
    std::error_code error;
    present = present || std::filesystem::exists(socket, error);
  }
  const Problem now = present ? Problem::unreachable : Problem::missingSocket;
  if (now == reported_) return;
  reported_ = now;
  write_(now == Problem::missingSocket ? missingSocketLine(sockets_) : unreachableLine(sockets_));
}

}  // namespace corvane
