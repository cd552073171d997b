#pragma once
// The monitor's own drawing of every part of a frame, for MonitorUI::compose.

#include "corvane/cli/MonitorPanels.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

class StandardMonitorPanels final : public MonitorPanels {
 public:
  // `clock` is the wall clock that decides whether a traffic report is fresh and how long ago a
  // destination was seen; the frame time passed to compose gives the uptime, the header's clock
  // and the prompt count-down.
  explicit StandardMonitorPanels(ClockPtr clock);

  void drawHeader(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now) const override;
  void drawFooter(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot) const override;
  void drawConnections(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                       int height) const override;
  void drawProcesses(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                     int height, bool full) const override;
  void drawDestinations(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                        int height) const override;
  void drawBandwidth(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                     int height) const override;
  void drawDirections(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                      int height) const override;
  void drawDecisions(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                     int height) const override;
  void drawDecision(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now) const override;
  void drawHelp(const MonitorUI& ui, Canvas& canvas) const override;

 private:
  ClockPtr clock_;
};

}  // namespace corvane
