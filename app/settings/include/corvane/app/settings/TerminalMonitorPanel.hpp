#pragma once
// The terminal monitor module's panel: whether corvanectl is linked where a terminal finds it,
// the Link Again offer, the command to type and the installer's last error, and the fixed picture
// of the tool's live table. Pure values.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/modules/CLIInstaller.hpp"

namespace corvane {

inline constexpr const char* terminalCommand = "corvanectl";
inline constexpr const char* terminalPreviewCaption = "What you get in a terminal";
inline constexpr const char* terminalPreviewNote = "illustration, not a capture";
inline constexpr const char* terminalIllustrationLabel =
    "Illustration of corvanectl: a live table of connections with process, app, remote host, port, verdict and "
    "throughput, and one connection waiting for a decision.";

struct TerminalPanelState {
  // The link is the application's and the module is on: the checkmark, no edge, the command row.
  bool linked = false;
  std::string title;
  std::string detail;
  bool offersLinkAgain = false;
  std::optional<std::string> error;
  bool operator==(const TerminalPanelState&) const = default;
};

TerminalPanelState terminalPanelState(const CLIInstall::Status& status, bool enabled,
                                      const std::optional<std::string>& lastError);

enum class TerminalInk : std::uint8_t { text, dim, blue, red, amber };
struct TerminalSegment {
  std::string text;
  TerminalInk ink = TerminalInk::text;
  bool operator==(const TerminalSegment&) const = default;
};
using TerminalLine = std::vector<TerminalSegment>;

// The eight lines of the picture: status, header, four connections, the waiting one, the keys.
const std::vector<TerminalLine>& terminalIllustration();
// A connection row's first 61 columns: pid, program, host, port, in their fields.
std::string terminalRowPrefix(int pid, std::string_view program, std::string_view host, int port);

}  // namespace corvane
