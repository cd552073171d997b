#pragma once
// Keeps the widget's entry current: builds the timeline at start, again whenever the snapshot
// file's folder changes (the application replaces the file whole, by a rename) and when the
// timeline's reload moment comes, and hands each entry on. Between those it never wakes. Main
// thread.

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>

#include "corvane/widget/TrafficProvider.hpp"

namespace corvane {

class TrafficReloader : public QObject {
  Q_OBJECT

 public:
  using Show = std::function<void(const TrafficEntry&)>;

  // `file`: where the snapshot is (none: never a file, always the empty snapshot's off state).
  TrafficReloader(TrafficProvider provider, std::optional<std::filesystem::path> file, ClockPtr clock, Show show,
                  QObject* parent = nullptr);

  // Builds the first entry and starts watching.
  void start();
  // Builds the entry anew and sets the timer for the next reload moment.
  void rebuild();

  const TrafficTimeline& timeline() const { return timeline_; }
  // The timer's remaining time in milliseconds; -1 when it is not running.
  int remainingMilliseconds() const { return timer_.remainingTime(); }
  // The paths watched: the file's folder or, while it is missing, the nearest folder above it.
  QStringList watched() const { return watcher_.directories(); }

 private:
  void watchFolder();

  TrafficProvider provider_;
  std::optional<std::filesystem::path> file_;
  ClockPtr clock_;
  Show show_;
  TrafficTimeline timeline_;
  QFileSystemWatcher watcher_;
  QTimer timer_;
};

}  // namespace corvane
