#pragma once
// The terminal monitor's view state: what the user chose (mode, screen, sort, filters, pause,
// help, the decision overlay's selection) and the values kept in step with the pending prompts.
// A plain value owned by the main loop; everything it reads of the store comes in a snapshot.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorLayout.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class MonitorPanels;

// The bodies of monitor mode, in tab order; the raw value is the digit key that selects one.
enum class Screen : std::uint8_t { dashboard = 1, connections = 2, processes = 3, destinations = 4 };
inline constexpr std::array<Screen, 4> allScreens{Screen::dashboard, Screen::connections, Screen::processes,
                                                  Screen::destinations};
// 1 to 4 give a screen; any other number none.
std::optional<Screen> screenFromRawValue(int value);

enum class ProcessSort : std::uint8_t { traffic, flows, recent, name };
// The following order; name wraps to traffic.
ProcessSort next(ProcessSort sort);

enum class DirectionFilter : std::uint8_t { all, outbound, inbound };
// The following filter; inbound wraps to all.
DirectionFilter next(DirectionFilter direction);

struct MonitorUI {
  enum class Mode : std::uint8_t {
    monitor,     // the four screens
    decideOnly,  // only the decisions view; the screen keys do nothing
  };

  Mode mode = Mode::monitor;
  Screen screen = Screen::dashboard;
  bool showHelp = false;
  bool quit = false;
  bool paused = false;
  // The events at the moment of pausing; present exactly while paused.
  std::optional<std::vector<FlowEvent>> frozenEvents;
  // First row shown in the current list; never below 0, bounded by the panels when drawing.
  std::int64_t scroll = 0;
  ProcessSort sort = ProcessSort::traffic;
  DirectionFilter direction = DirectionFilter::all;
  std::string filter;
  bool editingFilter = false;
  std::string filterDraft;
  bool decisionHidden = false;
  std::unordered_set<Uuid> seenPrompts;  // pending at the last sync
  std::int64_t promptIndex = 0;          // into the snapshot's prompts
  RuleGranularity granularity = RuleGranularity::appAndHost;
  RuleScope scope = RuleScope::forever;

  // Smallest terminal the monitor draws in; below it the frame is only a notice.
  static constexpr int minimumRows = 10;
  static constexpr int minimumColumns = 50;

  // Follows the pending prompts: a prompt not seen before brings the decision overlay back, and
  // the selection is moved back inside the list.
  void sync(const MonitorSnapshot& snapshot);

  // The whole frame for a terminal of `rows` by `cols` (as reported), drawn by `panels`: a
  // notice alone when the terminal is below the minimum size, else header, body, footer and the
  // overlays that are open.
  Canvas compose(const MonitorSnapshot& snapshot, int rows, int cols, Date now, const MonitorPanels& panels) const;

  // Where the body's panels go on a canvas of at least the minimum size, in drawing order:
  // from row 2 down to the row above the footer.
  std::vector<PanelPlacement> bodyLayout(int rows, int cols) const;

  // Whether the decision overlay is drawn and has the keyboard: a prompt is pending and the
  // overlay is not put away (it never is in decideOnly mode).
  bool showsDecision(const MonitorSnapshot& snapshot) const;

  // Whether a connection passes the direction and text filters.
  bool matches(const FlowEvent& event) const;

  // The rows of the connection list: the frozen events while paused, else the snapshot's,
  // newest first, kept by the filters.
  std::vector<FlowEvent> visibleEvents(const MonitorSnapshot& snapshot) const;
  // The rows of the process list: kept by the text filter, ordered by `sort`.
  std::vector<MonitorProcessStat> visibleProcesses(const MonitorSnapshot& snapshot) const;
  // The rows of the destination list: kept by the text filter, most flows first.
  std::vector<DestinationStat> visibleDestinations(const MonitorSnapshot& snapshot) const;
};

}  // namespace corvane
