#pragma once
// The full monitor and the decisions-only monitor: takes the terminal, draws a frame every
// 250 ms from a fresh snapshot of the store, hands keys to the view state and answers to the
// link (which retries by itself while the filter cannot be reached), and gives the terminal back
// on every way out.

#include <chrono>
#include <optional>

#include "corvane/cli/Key.hpp"
#include "corvane/cli/Link.hpp"
#include "corvane/cli/MonitorStore.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/cli/ScreenDiff.hpp"
#include "corvane/cli/StandardMonitorPanels.hpp"

namespace corvane {

class MonitorApp {
 public:
  static constexpr std::chrono::milliseconds frameInterval{250};
  // An ESC with nothing after it for this long was the Escape key.
  static constexpr std::chrono::milliseconds escapeWait{50};

  // `clock` dates the frames, the prompts and the answers.
  MonitorApp(MonitorUI::Mode mode, LinkSettings settings, ClockPtr clock);
  MonitorApp(const MonitorApp&) = delete;
  MonitorApp& operator=(const MonitorApp&) = delete;

  // Takes the terminal and runs until the user quits or a signal ends the process.
  [[noreturn]] void run();

 private:
  using Steady = std::chrono::steady_clock;

  void render();
  void redrawWhole();
  // Reads what is waiting; false when standard input has ended.
  bool handleInput();
  void apply(const std::vector<Key>& keys);

  ClockPtr clock_;
  MonitorStore store_;
  Link link_;
  MonitorUI ui_;
  ScreenDiff diff_;
  StandardMonitorPanels panels_;
  KeyDecoder decoder_;
  std::optional<Steady::time_point> escapeDeadline_;
  // The size of the frame on screen; below the minimum it is only a notice, which shows no prompt.
  int lastFrameRows_ = 0;
  int lastFrameCols_ = 0;
};

// Builds a MonitorApp in `mode` and runs it.
[[noreturn]] void runMonitor(MonitorUI::Mode mode, LinkSettings settings, ClockPtr clock);

}  // namespace corvane
