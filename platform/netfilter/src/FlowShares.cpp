#include "corvane/platform/netfilter/FlowShares.hpp"

#include <algorithm>

namespace corvane {

FlowShares::FlowShares(Settings settings) : settings_(settings) {}

std::uint64_t FlowShares::keyOf(const Account& account) {
  return account.uid ? std::uint64_t{*account.uid} : std::uint64_t{1} << 32;
}

FlowShares::Admission FlowShares::admit(const Account& account, std::chrono::nanoseconds now) {
  if (total_ >= settings_.capacity) return Admission::tableFull;
  if (account.privileged) {
    ++privileged_;
    ++total_;
    return Admission::admitted;
  }
  auto [found, added] = shares_.try_emplace(keyOf(account));
  Share& share = found->second;
  if (added) {
    share.tokens = settings_.burst;
    share.refilledAt = now;
  } else if (now > share.refilledAt) {
    const double seconds = std::chrono::duration<double>(now - share.refilledAt).count();
    share.tokens = std::min(settings_.burst, share.tokens + seconds * settings_.newFlowsPerSecond);
    share.refilledAt = now;
  }
  if (share.held >= settings_.perAccount) return Admission::shareFull;
  if (share.tokens < 1) return Admission::rateExceeded;
  share.tokens -= 1;
  ++share.held;
  ++total_;
  return Admission::admitted;
}

void FlowShares::release(const Account& account) {
  if (account.privileged) {
    if (privileged_ == 0) return;
    --privileged_;
    --total_;
    return;
  }
  auto found = shares_.find(keyOf(account));
  if (found == shares_.end() || found->second.held == 0) return;
  --found->second.held;
  --total_;
  // A full bucket holding nothing is what a new account starts with: no need to keep it.
  if (found->second.held == 0 && found->second.tokens >= settings_.burst) shares_.erase(found);
}

void FlowShares::withdraw(const Account& account) {
  if (!account.privileged) {
    if (auto found = shares_.find(keyOf(account)); found != shares_.end() && found->second.held > 0) {
      found->second.tokens = std::min(settings_.burst, found->second.tokens + 1);
    }
  }
  release(account);
}

void FlowShares::clear() {
  total_ = 0;
  privileged_ = 0;
  shares_.clear();
}

std::size_t FlowShares::held(const Account& account) const {
  if (account.privileged) return 0;
  auto found = shares_.find(keyOf(account));
  return found == shares_.end() ? 0 : found->second.held;
}

}  // namespace corvane
