#include "corvane/updateinstall/InstallLock.hpp"

#include <future>
#include <memory>

#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

InstallLockLink InstallLockLink::installed(bool underPkexec) {
  const std::string name = filterServiceNameOrDefault(std::nullopt) + ".sock";
  InstallLockLink link;
  link.socket = underPkexec ? std::filesystem::path("/run/corvane") / name : paths::runDirectory() / name;
  // Root's server in a folder only root can write: nobody else could listen there, and whoever
  // does hears nothing secret, only that the network should close for a while.
  link.filter.uids = {0};
  return link;
}

std::expected<void, std::string> setInstallLock(const InstallLockLink& link, Date until) {
  IpcLoop loop("quillot.corvane.update-install.lock");
  std::expected<IpcConnectionPtr, IpcError> connection = IpcClient(loop, link.filter).connectAt(link.socket);
  if (!connection) {
    return std::unexpected("the filter is not running or not reachable at " + link.socket.string() + " (" +
                           connection.error().message + ")");
  }
  auto timers = std::make_shared<ThreadScheduler>("quillot.corvane.update-install.lock.timers");
  std::shared_ptr<IpcRequester> requester =
      IpcRequester::start(*connection, timers, IpcConnection::Handlers{[](IpcMessage) {}, [](IpcCloseReason) {}});
  FilterSettings settings;
  settings.updateLockUntil = until;
  json::Result<json::Value> encoded = json::encode([&] { return json::to(settings); });
  if (!encoded) return std::unexpected(std::string("the lock's request could not be written"));
  json::Value args = json::Value::array();
  args.push_back(std::move(*encoded));
  auto answered = std::make_shared<std::promise<IpcRequester::Outcome>>();
  std::future<IpcRequester::Outcome> outcome = answered->get_future();
  requester->request(schema(FilterRequest::updateSettingsWithReply).selector, std::move(args), link.timeout,
                     json::Value(false),
                     [answered](IpcRequester::Outcome done) { answered->set_value(std::move(done)); });
  const IpcRequester::Outcome result = outcome.get();
  (*connection)->close();
  if (result.kind != IpcRequester::Outcome::Kind::replied) {
    return std::unexpected(std::string("the filter did not answer the lock's request"));
  }
  if (result.reply != json::Value(true)) return std::unexpected(std::string("the filter refused the lock"));
  return {};
}

}  // namespace corvane
