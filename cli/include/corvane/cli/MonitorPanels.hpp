#pragma once
// What draws each part of a monitor frame. MonitorUI::compose lays the frame out and calls
// these in drawing order; the monitor's views implement them, tests record the calls.

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

struct MonitorUI;

class MonitorPanels {
 public:
  virtual ~MonitorPanels() = default;

  // Rows 0 and 1: the header bar and the tab bar.
  virtual void drawHeader(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now) const = 0;
  // The last row: the key hints or the filter's line editor.
  virtual void drawFooter(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot) const = 0;

  // The body's panels, each in the rectangle the layout gives it.
  virtual void drawConnections(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y,
                               int width, int height) const = 0;
  // `full` on the Processes screen, off for the dashboard's compact form.
  virtual void drawProcesses(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y,
                             int width, int height, bool full) const = 0;
  virtual void drawDestinations(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y,
                                int width, int height) const = 0;
  virtual void drawBandwidth(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y,
                             int width, int height) const = 0;
  virtual void drawDirections(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y,
                              int width, int height) const = 0;
  virtual void drawDecisions(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y,
                             int width, int height) const = 0;

  // The centred card of the selected pending prompt.
  virtual void drawDecision(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now) const = 0;
  // The help box over everything.
  virtual void drawHelp(const MonitorUI& ui, Canvas& canvas) const = 0;
};

}  // namespace corvane
