#include "corvane/platform/linux/IpcAdmission.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace corvane {

// Holds the admission weakly: a connection that outlives its listener gives back nothing.
struct IpcAdmission::Holder {
  std::weak_ptr<IpcAdmission> owner;
  uid_t uid;
  ~Holder() {
    if (const auto admission = owner.lock()) admission->release(uid);
  }
};

std::shared_ptr<IpcAdmission> IpcAdmission::create(Settings settings) {
  if (!settings.mayConnect) throw std::invalid_argument("An IPC admission needs to know which uids may connect.");
  if (settings.perUID == 0) throw std::invalid_argument("An IPC admission needs a cap of at least one connection.");
  return std::shared_ptr<IpcAdmission>(new IpcAdmission(std::move(settings)));
}

IpcAdmission::IpcAdmission(Settings settings) : settings_(std::move(settings)) {}

std::expected<IpcAdmission::Place, IpcAdmission::Refusal> IpcAdmission::admit(uid_t uid, pid_t pid) {
  if (!settings_.mayConnect(uid)) {
    refuse(uid, pid, Refusal::noRole);
    return std::unexpected(Refusal::noRole);
  }
  bool admitted = false;
  {
    std::lock_guard guard(mutex_);
    std::size_t& held = open_[uid];
    if (held < settings_.perUID) {
      ++held;
      admitted = true;
    }
  }
  if (!admitted) {
    refuse(uid, pid, Refusal::full);
    return std::unexpected(Refusal::full);
  }
  // Made in place: a copy of the holder would give the place back as it went.
  return std::shared_ptr<const Holder>(new Holder{weak_from_this(), uid});
}

void IpcAdmission::release(uid_t uid) {
  std::lock_guard guard(mutex_);
  if (const auto found = open_.find(uid); found != open_.end() && --found->second == 0) open_.erase(found);
}

std::size_t IpcAdmission::open(uid_t uid) const {
  std::lock_guard guard(mutex_);
  const auto found = open_.find(uid);
  return found == open_.end() ? 0 : found->second;
}

int IpcAdmission::backlog() const {
  return static_cast<int>(std::min<std::size_t>(settings_.perUID * admittedUIDs, 4096));
}

void IpcAdmission::refuse(uid_t uid, pid_t pid, Refusal why) {
  if (!settings_.refused) return;
  const auto now = std::chrono::steady_clock::now();
  std::uint64_t suppressed = 0;
  {
    std::lock_guard guard(mutex_);
    // Uids are few, but the record of them stays bounded whatever comes.
    if (notices_.size() >= 4096 && !notices_.contains(uid)) notices_.clear();
    Notices& notices = notices_[uid];
    if (notices.told == 0 || now - notices.windowStart >= settings_.noticeWindow) {
      notices.windowStart = now;
      notices.told = 0;
    }
    if (notices.told >= settings_.noticesPerWindow) {
      ++notices.suppressed;
      return;
    }
    ++notices.told;
    suppressed = std::exchange(notices.suppressed, 0);
  }
  settings_.refused(uid, pid, why, suppressed);
}

}  // namespace corvane
