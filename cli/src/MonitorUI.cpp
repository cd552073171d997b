#include "corvane/cli/MonitorUI.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string_view>

#include "corvane/cli/FlowLabels.hpp"
#include "corvane/cli/MonitorPanels.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

std::optional<Screen> screenFromRawValue(int value) {
  if (value < 1 || value > 4) return std::nullopt;
  return static_cast<Screen>(value);
}

ProcessSort next(ProcessSort sort) {
  switch (sort) {
    case ProcessSort::traffic: return ProcessSort::flows;
    case ProcessSort::flows: return ProcessSort::recent;
    case ProcessSort::recent: return ProcessSort::name;
    case ProcessSort::name: return ProcessSort::traffic;
  }
  return ProcessSort::traffic;
}

DirectionFilter next(DirectionFilter direction) {
  switch (direction) {
    case DirectionFilter::all: return DirectionFilter::outbound;
    case DirectionFilter::outbound: return DirectionFilter::inbound;
    case DirectionFilter::inbound: return DirectionFilter::all;
  }
  return DirectionFilter::all;
}

void MonitorUI::sync(const MonitorSnapshot& snapshot) {
  std::unordered_set<Uuid> pending;
  pending.reserve(snapshot.prompts.size());
  for (const PromptRequest& prompt : snapshot.prompts) pending.insert(prompt.id);
  const bool arrived =
      std::any_of(pending.begin(), pending.end(), [&](const Uuid& id) { return !seenPrompts.contains(id); });
  if (arrived) decisionHidden = false;
  seenPrompts = std::move(pending);
  const auto count = static_cast<std::int64_t>(snapshot.prompts.size());
  if (promptIndex >= count) promptIndex = count > 0 ? count - 1 : 0;
  // Keys never step below 0; a negative selection would hide the overlay's prompt.
  if (promptIndex < 0) promptIndex = 0;
}

bool MonitorUI::showsDecision(const MonitorSnapshot& snapshot) const {
  return !snapshot.prompts.empty() && (mode == Mode::decideOnly || !decisionHidden);
}

namespace {

struct DashboardBands {
  int top;
  int middle;
};

DashboardBands dashboardBands(int rows) {
  const int body = rows - 3;
  const int top = rows <= 24 ? 8 : rows <= 32 ? 9 : 9 * body / 25;
  const int middle = rows <= 28 ? 0 : 9;
  return {top, middle};
}

}  // namespace

std::vector<PanelPlacement> MonitorUI::bodyLayout(int rows, int cols) const {
  const int y = 2;
  const int height = rows - 3;
  auto whole = [&](MonitorPanel panel, bool full = false) {
    return std::vector<PanelPlacement>{{panel, 0, y, cols, height, full}};
  };
  if (mode == Mode::decideOnly) return whole(MonitorPanel::decisions);
  switch (screen) {
    case Screen::connections: return whole(MonitorPanel::connections);
    case Screen::processes: return whole(MonitorPanel::processes, true);
    case Screen::destinations: return whole(MonitorPanel::destinations);
    case Screen::dashboard: break;
  }
  if (rows <= 16) return whole(MonitorPanel::connections);

  const auto [top, middle] = dashboardBands(rows);
  const int split = cols < 110 ? cols / 2 : 21 * cols / 50;
  std::vector<PanelPlacement> placements{
      {MonitorPanel::bandwidth, 0, y, split, top, false},
      {MonitorPanel::processes, split, y, cols - split, top, false},
  };
  if (middle > 0) {
    const int middleSplit = std::min(cols / 3, 40);
    placements.push_back({MonitorPanel::directions, 0, y + top, middleSplit, middle, false});
    placements.push_back({MonitorPanel::destinations, middleSplit, y + top, cols - middleSplit, middle, false});
  }
  placements.push_back({MonitorPanel::connections, 0, y + top + middle, cols, height - top - middle, false});
  return placements;
}

Canvas MonitorUI::compose(const MonitorSnapshot& snapshot, int rows, int cols, Date now,
                          const MonitorPanels& panels) const {
  Canvas canvas(std::max(rows, 1), std::max(cols, 1));
  if (rows < minimumRows || cols < minimumColumns) {
    // The reported size, so the user sees what the terminal really says.
    canvas.put(
        "corvanectl needs at least 50x10, this terminal is " + std::to_string(cols) + "x" + std::to_string(rows) + ".",
        0, 0, Style::amber);
    if (rows >= 2) canvas.put("Make the window bigger, or press q to quit.", 0, 1, Style::dim);
    return canvas;
  }
  panels.drawHeader(*this, canvas, snapshot, now);
  // The canvas may hold fewer cells than a huge reported size; the frame fills what it holds.
  for (const PanelPlacement& p : bodyLayout(canvas.rows(), canvas.cols())) {
    switch (p.panel) {
      case MonitorPanel::connections:
        panels.drawConnections(*this, canvas, snapshot, p.x, p.y, p.width, p.height);
        break;
      case MonitorPanel::processes:
        panels.drawProcesses(*this, canvas, snapshot, p.x, p.y, p.width, p.height, p.full);
        break;
      case MonitorPanel::destinations:
        panels.drawDestinations(*this, canvas, snapshot, p.x, p.y, p.width, p.height);
        break;
      case MonitorPanel::bandwidth: panels.drawBandwidth(*this, canvas, snapshot, p.x, p.y, p.width, p.height); break;
      case MonitorPanel::directions: panels.drawDirections(*this, canvas, snapshot, p.x, p.y, p.width, p.height); break;
      case MonitorPanel::decisions: panels.drawDecisions(*this, canvas, snapshot, p.x, p.y, p.width, p.height); break;
    }
  }
  panels.drawFooter(*this, canvas, snapshot);
  if (showsDecision(snapshot)) panels.drawDecision(*this, canvas, snapshot, now);
  if (showHelp) panels.drawHelp(*this, canvas);
  return canvas;
}

namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool passesDirection(DirectionFilter direction, const FlowEvent& event) {
  switch (direction) {
    case DirectionFilter::all: return true;
    case DirectionFilter::outbound: return event.direction == FlowDirection::outbound;
    case DirectionFilter::inbound: return event.direction == FlowDirection::inbound;
  }
  return true;
}

// The text test of one connection, with the needle already in lower case.
bool matchesNeedle(const FlowEvent& event, std::string_view needle) {
  if (contains(lowercased(programName(event.app.path)), needle)) return true;
  const std::string& host = event.remote.hostname ? *event.remote.hostname : event.remote.address;
  if (contains(lowercased(host), needle)) return true;
  if (contains(event.remote.address, needle)) return true;
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, event.remote.port).ptr;
  if (std::string_view(digits, static_cast<std::size_t>(end - digits)) == needle) return true;
  return event.parent && contains(lowercased(programName(event.parent->path)), needle);
}

bool matchesFilters(DirectionFilter direction, const FlowEvent& event, const std::string& filter,
                    std::string_view needle) {
  if (!passesDirection(direction, event)) return false;
  return filter.empty() || matchesNeedle(event, needle);
}

// A rate that is not a number sorts as no traffic, so the order stays well defined.
double trafficOf(const MonitorProcessStat& process) {
  const double sum = process.downRate + process.upRate;
  return std::isnan(sum) ? 0 : sum;
}

}  // namespace

bool MonitorUI::matches(const FlowEvent& event) const {
  return matchesFilters(direction, event, filter, lowercased(filter));
}

std::vector<FlowEvent> MonitorUI::visibleEvents(const MonitorSnapshot& snapshot) const {
  const std::vector<FlowEvent>& source = frozenEvents ? *frozenEvents : snapshot.events;
  const std::string needle = lowercased(filter);
  std::vector<FlowEvent> visible;
  for (const FlowEvent& event : source) {
    if (matchesFilters(direction, event, filter, needle)) visible.push_back(event);
  }
  return visible;
}

std::vector<MonitorProcessStat> MonitorUI::visibleProcesses(const MonitorSnapshot& snapshot) const {
  const std::string needle = lowercased(filter);
  std::vector<MonitorProcessStat> listed;
  for (const MonitorProcessStat& process : snapshot.processes) {
    if (filter.empty() || contains(lowercased(process.name), needle) || contains(lowercased(process.path), needle)) {
      listed.push_back(process);
    }
  }
  // Ties beyond the stated keys go by path, so equal rows do not swap places between frames.
  switch (sort) {
    case ProcessSort::traffic:
      std::sort(listed.begin(), listed.end(), [](const MonitorProcessStat& a, const MonitorProcessStat& b) {
        const double ta = trafficOf(a), tb = trafficOf(b);
        if (ta != tb) return ta > tb;
        if (a.flows != b.flows) return a.flows > b.flows;
        return a.path < b.path;
      });
      break;
    case ProcessSort::flows:
      std::sort(listed.begin(), listed.end(), [](const MonitorProcessStat& a, const MonitorProcessStat& b) {
        if (a.flows != b.flows) return a.flows > b.flows;
        return a.path < b.path;
      });
      break;
    case ProcessSort::recent:
      std::sort(listed.begin(), listed.end(), [](const MonitorProcessStat& a, const MonitorProcessStat& b) {
        if (a.lastSeen.sinceReference != b.lastSeen.sinceReference) {
          return a.lastSeen.sinceReference > b.lastSeen.sinceReference;
        }
        return a.path < b.path;
      });
      break;
    case ProcessSort::name: {
      // Lower-case once per process; UTF-8 byte order is code point order.
      std::vector<std::string> keys;
      keys.reserve(listed.size());
      for (const MonitorProcessStat& process : listed) keys.push_back(lowercased(process.name));
      std::vector<std::size_t> order(listed.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return listed[a].path < listed[b].path;
      });
      std::vector<MonitorProcessStat> sorted;
      sorted.reserve(listed.size());
      for (std::size_t i : order) sorted.push_back(std::move(listed[i]));
      return sorted;
    }
  }
  return listed;
}

std::vector<DestinationStat> MonitorUI::visibleDestinations(const MonitorSnapshot& snapshot) const {
  const std::string needle = lowercased(filter);
  std::vector<DestinationStat> listed;
  for (const DestinationStat& destination : snapshot.destinations) {
    bool keep = filter.empty() || contains(lowercased(destination.host), needle);
    for (std::size_t i = 0; !keep && i < destination.apps.size(); ++i) {
      keep = contains(lowercased(destination.apps[i]), needle);
    }
    if (keep) listed.push_back(destination);
  }
  std::sort(listed.begin(), listed.end(), [](const DestinationStat& a, const DestinationStat& b) {
    if (a.flows != b.flows) return a.flows > b.flows;
    if (a.lastSeen.sinceReference != b.lastSeen.sinceReference) {
      return a.lastSeen.sinceReference > b.lastSeen.sinceReference;
    }
    return a.host < b.host;
  });
  return listed;
}

}  // namespace corvane
