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
    : file_(std::move(file)),
      clock_(std::move(clock)),
      stored_(StoredFile(file_, "traffic history file", Logger("quillot.corvane", "traffic")),
              {TrafficHistory::decode, [](const TrafficHistory& history) -> std::expected<std::string, std::string> {
                 return history.encoded();
               }}) {}

TrafficHistory TrafficHistoryStore::load() { return stored_.load(clock_->now()).value_or(TrafficHistory{}); }

bool TrafficHistoryStore::save(const TrafficHistory& history) {
  return stored_.save(history, clock_->now()).has_value();
}

}  // namespace corvane
