#include "corvane/platform/linux/OwnerUIDCache.hpp"

#include <sys/stat.h>

#include <utility>

#include "corvane/platform/linux/CheckedIpcService.hpp"

namespace corvane {

OwnerUIDCache::OwnerUIDCache(std::filesystem::path etcDirectory, std::chrono::steady_clock::duration recheck)
    : etcDirectory_(std::move(etcDirectory)), recheck_(recheck) {}

void OwnerUIDCache::refresh(std::chrono::steady_clock::time_point now) {
  lastLook_ = now;
  Seen seen;
  struct ::stat info {};
  if (::stat((etcDirectory_ / "filter.json").c_str(), &info) == 0) {
    seen = Seen{info.st_dev,
                info.st_ino,
                static_cast<std::uint64_t>(info.st_size),
                info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec,
                info.st_ctim.tv_sec * 1'000'000'000 + info.st_ctim.tv_nsec,
                true};
  }
  if (seen_ && *seen_ == seen) return;
  seen_ = seen;
  owner_ = seen.exists ? readOwnerUID(etcDirectory_) : std::nullopt;
}

bool OwnerUIDCache::isRootOrOwner(uid_t uid) {
  if (uid == 0) return true;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(mutex_);
  if (!seen_ || now - lastLook_ >= recheck_) refresh(now);
  if (owner_ == uid) return true;
  // A uid about to be refused may have just been made the owner.
  refresh(now);
  return owner_ == uid;
}

std::optional<std::uint32_t> OwnerUIDCache::owner() {
  std::lock_guard guard(mutex_);
  refresh(std::chrono::steady_clock::now());
  return owner_;
}

}  // namespace corvane
