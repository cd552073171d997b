#include "corvane/platform/netfilter/RedirectedFlowOwners.hpp"

#include <stdexcept>

#include <netinet/in.h>

#include <algorithm>
#include <array>

namespace corvane {

RedirectedFlowOwners::RedirectedFlowOwners(Settings settings)
    : settings_(std::move(settings)), clock_(settings_.clock) {
  if (!clock_) throw std::invalid_argument("The redirected connections' owners need a clock.");
}

namespace {

bool isLoopback(const ConnectionTuple& connection) {
  const auto& address = connection.destination;
  if (connection.family == AF_INET) return address[0] == 127;
  static constexpr std::array<std::uint8_t, 16> one = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const bool mapped = std::all_of(address.begin(), address.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
                      address[10] == 0xff && address[11] == 0xff;
  return connection.family == AF_INET6 && (address == one || (mapped && address[12] == 127));
}

}  // namespace

void RedirectedFlowOwners::watch(std::span<const std::uint16_t> ports, std::optional<std::uint32_t> uid,
                                 std::uint32_t passedMark, std::span<const std::uint16_t> listenerPorts) {
  std::lock_guard lock(mutex_);
  ports_ = uid ? std::set<std::uint16_t>(ports.begin(), ports.end()) : std::set<std::uint16_t>{};
  listenerPorts_ =
      uid ? std::set<std::uint16_t>(listenerPorts.begin(), listenerPorts.end()) : std::set<std::uint16_t>{};
  listenerPorts_.erase(0);
  uid_ = uid;
  passedMark_ = passedMark;
  kept_.clear();
  order_.clear();
}

void RedirectedFlowOwners::record(const ConnectionTuple& connection, std::uint32_t packetMark, pid_t pid,
                                  std::optional<std::uint32_t> uid) {
  if (connection.protocol != IPPROTO_TCP || !uid) return;
  const std::chrono::nanoseconds now = clock_->monotonic();
  std::lock_guard lock(mutex_);
  if (uid != uid_ || (passedMark_ != 0 && packetMark == passedMark_) || !ports_.contains(connection.destinationPort)) {
    return;
  }
  dropExpired(now);
  // The order also holds tuples taken since: those go once they are as many as the kept ones.
  if (order_.size() >= 2 * settings_.capacity) {
    std::erase_if(order_, [&](const auto& entry) {
      const auto found = kept_.find(entry.first);
      return found == kept_.end() || found->second.at != entry.second;
    });
  }
  while (kept_.size() >= settings_.capacity && !order_.empty()) {
    const auto& [oldest, at] = order_.front();
    if (const auto found = kept_.find(oldest); found != kept_.end() && found->second.at == at) kept_.erase(found);
    order_.pop_front();
  }
  kept_[connection] = Kept{Owner{pid, uid}, now};
  order_.emplace_back(connection, now);
}

std::optional<RedirectedFlowOwners::Owner> RedirectedFlowOwners::take(const ConnectionTuple& connection) {
  const std::chrono::nanoseconds now = clock_->monotonic();
  std::lock_guard lock(mutex_);
  dropExpired(now);
  const auto found = kept_.find(connection);
  if (found == kept_.end()) return std::nullopt;
  const Owner owner = found->second.owner;
  kept_.erase(found);
  return owner;
}

bool RedirectedFlowOwners::toListener(const ConnectionTuple& connection) const {
  if (connection.protocol != IPPROTO_TCP || !isLoopback(connection)) return false;
  std::lock_guard lock(mutex_);
  return listenerPorts_.contains(connection.destinationPort);
}

std::size_t RedirectedFlowOwners::count() const {
  const std::chrono::nanoseconds now = clock_->monotonic();
  std::lock_guard lock(mutex_);
  std::size_t live = 0;
  for (const auto& [connection, kept] : kept_) live += now - kept.at < settings_.lifetime ? 1 : 0;
  return live;
}

void RedirectedFlowOwners::dropExpired(std::chrono::nanoseconds now) {
  while (!order_.empty() && now - order_.front().second >= settings_.lifetime) {
    const auto& [oldest, at] = order_.front();
    if (const auto found = kept_.find(oldest); found != kept_.end() && found->second.at == at) kept_.erase(found);
    order_.pop_front();
  }
}

}  // namespace corvane
