#include "corvane/widget/TrafficReloader.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

TrafficReloader::TrafficReloader(TrafficProvider provider, std::optional<std::filesystem::path> file, ClockPtr clock,
                                 Show show, QObject* parent)
    : QObject(parent),
      provider_(std::move(provider)),
      file_(std::move(file)),
      clock_(std::move(clock)),
      show_(std::move(show)) {
  timer_.setSingleShot(true);
  // The 90 s moment is due to the second; a coarse timer may come seconds late.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &TrafficReloader::rebuild);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    // A folder made or removed above the file moves the watch before the entry is built.
    watchFolder();
    rebuild();
  });
}

void TrafficReloader::start() {
  watchFolder();
  rebuild();
}

void TrafficReloader::rebuild() {
  timeline_ = provider_.timeline();
  const double seconds = std::max(0.0, timeline_.reloadAfter - clock_->now());
  // Never past the reload interval, whatever the dates say.
  const double capped = std::min(seconds, TrafficProvider::reloadInterval);
  timer_.start(static_cast<int>(std::ceil(capped * 1000)));
  if (show_) show_(timeline_.entry);
}

void TrafficReloader::watchFolder() {
  if (!file_) return;
  std::error_code error;
  std::filesystem::path folder = file_->parent_path();
  while (!folder.empty() && !std::filesystem::is_directory(folder, error) && folder != folder.root_path()) {
    folder = folder.parent_path();
  }
  const QString wanted = QString::fromStdString(folder.string());
  const QStringList current = watcher_.directories();
  if (current.size() == 1 && current.front() == wanted) return;
  if (!current.isEmpty()) watcher_.removePaths(current);
  if (!wanted.isEmpty()) watcher_.addPath(wanted);
}

}  // namespace corvane
