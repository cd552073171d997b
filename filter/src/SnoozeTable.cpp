#include "corvane/filter/SnoozeTable.hpp"

namespace corvane {

void SnoozeTable::set(const std::string& key, Date until, bool appAway, Date now) {
  entries_.purgeExpired(now);
  entries_.set(std::monostate{}, key, until);
  if (appAway) {
    appAwayKeys_.insert(key);
  } else {
    appAwayKeys_.erase(key);
  }
  trimAppAway();
}

bool SnoozeTable::isSnoozed(const std::string& key, Date now) const {
  const auto entry = entries_.entry(key);
  return entry && entry->expires > now;
}

void SnoozeTable::clearAppAway() {
  for (const std::string& key : appAwayKeys_) entries_.removeValue(key);
  appAwayKeys_.clear();
}

void SnoozeTable::lift(const std::string& key) {
  entries_.removeValue(key);
  appAwayKeys_.erase(key);
}

void SnoozeTable::pruneExpired(Date now) {
  entries_.purgeExpired(now);
  trimAppAway();
}

void SnoozeTable::trimAppAway() {
  if (entries_.count() >= appAwayKeys_.size()) return;
  std::erase_if(appAwayKeys_, [this](const std::string& key) { return !entries_.contains(key); });
}

}  // namespace corvane
