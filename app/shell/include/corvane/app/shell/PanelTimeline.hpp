#pragma once
// What keeps the tray panel's live content cheap: each live row redraws at its own interval
// (1 s for the geek header's line, 5 s for the recent connections and the device rows, 15 s for
// the pulse) only while the panel is on screen. A hidden panel schedules nothing; showing it
// again draws at once and ticks on from there.
//
// PanelSchedule is the pure sequence of entry dates; PanelTimeline runs it on the application's
// scheduler and clock. Main thread.

#include <QObject>
#include <chrono>
#include <optional>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

struct PanelSchedule {
  double interval = 1;
  // Whether entries follow the first one.
  bool active = true;

  class Entries {
   public:
    Entries(Date start, std::optional<double> step) : upcoming_(start), step_(step) {}
    // start, start + interval, ... while active; only start otherwise.
    std::optional<Date> next();

   private:
    std::optional<Date> upcoming_;
    std::optional<double> step_;
  };

  Entries entries(Date start) const { return Entries(start, active ? std::optional<double>(interval) : std::nullopt); }
};

class PanelTimeline : public QObject {
  Q_OBJECT
  // Seconds since 1970 of the entry the content is drawn for.
  Q_PROPERTY(double date READ dateUnix NOTIFY ticked)

 public:
  PanelTimeline(SchedulerPtr scheduler, ClockPtr clock, std::chrono::milliseconds interval, QObject* parent = nullptr);
  ~PanelTimeline() override;

  // Shown and exposed: the content is drawn for now and ticks every interval; hidden: the timer
  // is cancelled and the content stays as last drawn.
  void setVisible(bool visible);
  bool visible() const { return timer_.has_value(); }
  std::chrono::milliseconds interval() const { return interval_; }

  Date date() const { return date_; }
  double dateUnix() const { return date_.unixTime(); }

 Q_SIGNALS:
  // A new entry: the content is drawn again for date().
  void ticked();

 private:
  void tick();

  SchedulerPtr scheduler_;
  ClockPtr clock_;
  std::chrono::milliseconds interval_;
  Date date_;
  std::optional<Scheduler::TimerId> timer_;
};

}  // namespace corvane
