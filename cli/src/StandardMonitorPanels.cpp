#include "corvane/cli/StandardMonitorPanels.hpp"

#include <stdexcept>
#include <utility>

#include "corvane/cli/ConnectionsView.hpp"
#include "corvane/cli/DashboardPanels.hpp"
#include "corvane/cli/DecisionOverlay.hpp"
#include "corvane/cli/DecisionsView.hpp"
#include "corvane/cli/DestinationsView.hpp"
#include "corvane/cli/HelpOverlay.hpp"
#include "corvane/cli/MonitorFrame.hpp"
#include "corvane/cli/ProcessesView.hpp"

namespace corvane {

StandardMonitorPanels::StandardMonitorPanels(ClockPtr clock) : clock_(std::move(clock)) {
  if (!clock_) throw std::invalid_argument("StandardMonitorPanels needs a clock.");
}

void StandardMonitorPanels::drawHeader(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot,
                                       Date now) const {
  drawMonitorHeader(ui, canvas, snapshot, now, *clock_);
}

void StandardMonitorPanels::drawFooter(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot) const {
  drawMonitorFooter(ui, canvas, snapshot);
}

void StandardMonitorPanels::drawConnections(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x,
                                            int y, int width, int height) const {
  drawConnectionsView(ui, canvas, snapshot, x, y, width, height);
}

void StandardMonitorPanels::drawProcesses(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x,
                                          int y, int width, int height, bool full) const {
  drawProcessesView(ui, canvas, snapshot, x, y, width, height, full);
}

void StandardMonitorPanels::drawDestinations(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot,
                                             int x, int y, int width, int height) const {
  drawDestinationsView(ui, canvas, snapshot, x, y, width, height, *clock_);
}

void StandardMonitorPanels::drawBandwidth(const MonitorUI&, Canvas& canvas, const MonitorSnapshot& snapshot, int x,
                                          int y, int width, int height) const {
  drawBandwidthPanel(canvas, snapshot, x, y, width, height, *clock_);
}

void StandardMonitorPanels::drawDirections(const MonitorUI&, Canvas& canvas, const MonitorSnapshot& snapshot, int x,
                                           int y, int width, int height) const {
  drawDirectionsPanel(canvas, snapshot, x, y, width, height);
}

void StandardMonitorPanels::drawDecisions(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x,
                                          int y, int width, int height) const {
  drawDecisionsView(ui, canvas, snapshot, x, y, width, height);
}

void StandardMonitorPanels::drawDecision(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot,
                                         Date now) const {
  drawDecisionOverlay(ui, canvas, snapshot, now);
}

void StandardMonitorPanels::drawHelp(const MonitorUI& ui, Canvas& canvas) const { drawHelpOverlay(ui, canvas); }

}  // namespace corvane
