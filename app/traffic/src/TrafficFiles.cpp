#include "corvane/app/traffic/TrafficFiles.hpp"

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {

bool writeWidgetSnapshot(const std::filesystem::path& file, const TrafficSnapshot& snapshot) {
  const auto text = json::toText(snapshot);
  if (!text) return false;
  // The widget's folder is made by whoever first saves the history; a write never makes it.
  std::error_code error;
  if (!std::filesystem::is_directory(file.parent_path(), error)) return false;
  return writeFileAtomically(file, *text).has_value();
}

TrafficHistoryStore::TrafficHistoryStore(std::filesystem::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

TrafficHistory TrafficHistoryStore::load() {
  const auto text = readFile(file_);
  if (!text) {
    if (text.error().kind != FileError::Kind::missing) {
      log_.error("The traffic history " + file_.string() + " could not be read: " + text.error().message);
      moveAsideUnreadable(file_, asidePending_, clock_->now(), log_);
    }
    return {};
  }
  auto history = TrafficHistory::decode(*text);
  if (!history) {
    log_.error("The traffic history " + file_.string() + " is damaged: " + history.error());
    moveAsideUnreadable(file_, asidePending_, clock_->now(), log_);
    return {};
  }
  return std::move(*history);
}

bool TrafficHistoryStore::save(const TrafficHistory& history) {
  if (!clearAsidePending(file_, asidePending_, clock_->now(), log_)) return false;
  if (!createDirectories(file_.parent_path())) return false;
  return writeFileAtomically(file_, history.encoded()).has_value();
}

}  // namespace corvane
