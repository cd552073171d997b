#include "corvane/app/settings/TerminalMonitorPanel.hpp"

namespace corvane {

namespace {

constexpr const char* relinkDetail = "Link it again; the system asks for an administrator password.";

std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

TerminalPanelState terminalPanelState(const CLIInstall::Status& status, bool enabled,
                                      const std::optional<std::string>& lastError) {
  TerminalPanelState state;
  state.error = lastError;
  if (!enabled) {
    state.title = "corvanectl is not linked";
    state.detail = "Turn the module on to link it.";
    return state;
  }
  state.offersLinkAgain = true;
  state.detail = relinkDetail;
  if (std::holds_alternative<CLIInstall::Installed>(status)) {
    state.linked = true;
    state.offersLinkAgain = false;
    state.title = "corvanectl is in /usr/local/bin";
    state.detail = "Open a terminal and type corvanectl. Press q to quit.";
  } else if (std::holds_alternative<CLIInstall::Foreign>(status)) {
    state.title = "Another corvanectl is in /usr/local/bin";
  } else if (std::holds_alternative<CLIInstall::Stale>(status)) {
    state.title = "corvanectl points at another copy of Corvane";
  } else {
    state.title = "corvanectl is not linked";
  }
  return state;
}

std::string terminalRowPrefix(int pid, std::string_view program, std::string_view host, int port) {
  return padLeft(std::to_string(pid), 5) + "  " + padRight(program, 17) + padRight(host, 31) +
         padLeft(std::to_string(port), 4) + "  ";
}

const std::vector<TerminalLine>& terminalIllustration() {
  static const std::vector<TerminalLine> lines = [] {
    using enum TerminalInk;
    std::vector<TerminalLine> out;
    out.push_back({{"corvanectl", dim},
                   {"   ", text},
                   {"Protected", blue},
                   {"   default: ", text},
                   {"ask", amber},
                   {"   41 flows   ", text},
                   {"1 waiting", amber}});
    out.push_back({{"  PID  APP              REMOTE                         PORT  VERDICT     DOWN       UP", dim}});
    out.push_back({{terminalRowPrefix(4812, "zoom", "us04web.zoom.us", 443), text},
                   {"allow", blue},
                   {"   1.2 MB/s  310 kB/s", text}});
    out.push_back({{terminalRowPrefix(1377, "firefox", "www.figma.com", 443), text},
                   {"allow", blue},
                   {"    88 kB/s   12 kB/s", text}});
    out.push_back({{terminalRowPrefix(3390, "Spotify", "audio-ak.spotifycdn.com", 443), text},
                   {"allow", blue},
                   {"    41 kB/s    2 kB/s", text}});
    out.push_back({{terminalRowPrefix(9120, "Dropbox", "telemetry.dropbox.com", 443), text},
                   {"deny ", red},
                   {"        0         0", text}});
    out.push_back({{terminalRowPrefix(24388, "node", "registry.npmjs.org", 443) + "ask      waiting 12 s", amber}});
    out.push_back({{" [a] allow   [d] deny   [j/k] move   [q] quit", dim}});
    return out;
  }();
  return lines;
}

}  // namespace corvane
