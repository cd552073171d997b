#include "corvane/platform/netfilter/RelayAdmission.hpp"

#include <algorithm>

namespace corvane {

RelayCaps RelayCaps::fromDescriptorLimit(rlim_t descriptors) {
  // An unlimited or huge limit is sized as a large finite one, so the counts stay meaningful.
  const std::uint64_t limit =
      descriptors == RLIM_INFINITY ? (1u << 20) : std::min<std::uint64_t>(descriptors, 1u << 24);
  const std::uint64_t reserve = std::max<std::uint64_t>(256, limit / 4);
  const std::uint64_t total = limit > reserve + 2 ? (limit - reserve) / 2 : 1;
  return {static_cast<std::size_t>(total), static_cast<std::size_t>(std::max<std::uint64_t>(1, total / 2))};
}

RelayCaps RelayCaps::fromOwnLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return fromDescriptorLimit(1024);
  return fromDescriptorLimit(limit.rlim_cur);
}

std::shared_ptr<RelayAdmission> RelayAdmission::create(RelayCaps caps) {
  return std::shared_ptr<RelayAdmission>(new RelayAdmission(caps));
}

std::expected<RelayAdmission::Ticket, RelayAdmission::Refusal> RelayAdmission::admit(std::optional<std::uint32_t> uid) {
  {
    std::lock_guard guard(mutex_);
    if (total_ >= caps_.total) return std::unexpected(Refusal::total);
    std::size_t& own = perUID_[uid];
    if (own >= caps_.perUID) {
      if (own == 0) perUID_.erase(uid);
      return std::unexpected(Refusal::perUID);
    }
    ++own;
    ++total_;
  }
  return std::make_shared<Place>(weak_from_this(), uid);
}

// Holds the admission weakly: a connection that outlives its host gives back nothing.
RelayAdmission::Place::~Place() {
  if (const auto admission = owner.lock()) admission->release(uid);
}

void RelayAdmission::release(std::optional<std::uint32_t> uid) {
  std::lock_guard guard(mutex_);
  if (total_ > 0) --total_;
  if (const auto found = perUID_.find(uid); found != perUID_.end() && --found->second == 0) perUID_.erase(found);
}

bool RelayAdmission::full() const {
  std::lock_guard guard(mutex_);
  return total_ >= caps_.total;
}

std::size_t RelayAdmission::live() const {
  std::lock_guard guard(mutex_);
  return total_;
}

std::size_t RelayAdmission::live(std::optional<std::uint32_t> uid) const {
  std::lock_guard guard(mutex_);
  const auto found = perUID_.find(uid);
  return found == perUID_.end() ? 0 : found->second;
}

}  // namespace corvane
