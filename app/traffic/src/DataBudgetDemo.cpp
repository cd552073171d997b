#include "corvane/app/traffic/DataBudgetDemo.hpp"

#include <algorithm>

namespace corvane {

DataBudgetState demoDataBudgetState(Date now, const BudgetCalendar& calendar) {
  struct Program {
    // The demo catalogue's identities, named as the demo desktop's entries name them.
    const char* key;
    const char* name;
    double bytesByMonthEnd;
    std::int64_t budget;  // 0: none
  };
  static constexpr Program programs[] = {
      {"deb.spotify-client.spotify", "Spotify", 11.2e9, 5'000'000'000},
      {"deb.firefox.firefox", "Firefox", 14.8e9, 20'000'000'000},
      {"deb.thunderbird.thunderbird", "Thunderbird", 1.7e9, 1'000'000'000},
      {"deb.steam-installer.steam", "Steam", 9.5e9, 0},
      {"deb.zoom.zoom", "Zoom", 3.1e9, 5'000'000'000},
      {"deb.signal-desktop.signal-desktop", "Signal", 420e6, 0},
      {"deb.apt.apt", "apt", 610e6, 500'000'000},
      {"deb.curl.curl", "curl", 38e6, 0},
      {"deb.dropbox.dropbox", "Dropbox", 2.2e9, 2'000'000'000},
  };
  const CalendarDay day = calendar(now);
  const double share = std::clamp(static_cast<double>(day.day) / std::max(1, day.daysInMonth), 0.05, 1.0);
  DataBudgetState state;
  state.period.monthKey = makeMonthKey(now, calendar);
  state.period.lastSampleAt = now;
  for (const Program& program : programs) {
    state.period.usage[program.key] = {program.name, program.bytesByMonthEnd * share};
    if (program.budget > 0) state.budgets[program.key] = program.budget;
  }
  // The ones already over were alerted when they crossed.
  state.takeCrossings();
  return state;
}

}  // namespace corvane
