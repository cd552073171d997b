#include "corvane/cli/CommandLine.hpp"

#include <unistd.h>

#include <cerrno>

#include "corvane/cli/InspectorCommand.hpp"
#include "corvane/cli/Link.hpp"
#include "corvane/cli/MonitorApp.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/cli/StreamPrinter.hpp"
#include "corvane/cli/TerminalText.hpp"

namespace corvane {

namespace {

constexpr std::string_view usage =
    "corvanectl, the Corvane terminal monitor\n"
    "\n"
    "USAGE\n"
    "  corvanectl            full monitor: bandwidth, processes, destinations, live connections\n"
    "  corvanectl decide     decisions only; run it in its own pane next to the monitor\n"
    "  corvanectl stream     plain text, one line per connection, for piping into grep or a file\n"
    "  corvanectl inspector  Corvane Inspector switches and CA, for live tests (see inspector help)\n"
    "  corvanectl --help     this text\n"
    "\n"
    "Inside the monitor press ? for every key. Decisions answered here count only when \"Answer prompts\n"
    "from corvanectl\" is on in Corvane's settings (off by default); otherwise the filter ignores them\n"
    "and the Corvane alert stays the place to answer. Set CORVANECTL_DEBUG=1 to log the XPC link to stderr.";

void writeWhole(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

bool bothTerminals() { return ::isatty(0) == 1 && ::isatty(1) == 1; }

}  // namespace

CommandPath commandPath(std::span<const std::string> arguments) {
  if (arguments.empty()) return CommandPath::automatic;
  const std::string& word = arguments.front();
  if (word == "-h" || word == "--help" || word == "help") return CommandPath::help;
  if (word == "stream" || word == "log") return CommandPath::stream;
  if (word == "decide" || word == "decision" || word == "prompts") return CommandPath::decide;
  if (word == "inspector") return CommandPath::inspector;
  return CommandPath::unrecognised;
}

std::string_view usageText() { return usage; }

std::string unrecognisedCommandMessage(std::string_view word) {
  std::string message = "Unknown command \"";
  // Typed words can hold control bytes; they are shown, not obeyed.
  message += terminalSafe(word);
  message += "\".\n\n";
  message += usage;
  message += '\n';
  return message;
}

int runCommandLine(std::span<const std::string> arguments, ClockPtr clock, SchedulerPtr scheduler) {
  const auto linkSettings = [&] {
    LinkSettings settings = LinkSettings::fromEnvironment();
    settings.scheduler = scheduler;
    return settings;
  };
  switch (commandPath(arguments)) {
    case CommandPath::help: writeWhole(1, std::string(usage) + "\n"); return 0;
    case CommandPath::unrecognised: writeWhole(2, unrecognisedCommandMessage(arguments.front())); return 2;
    case CommandPath::stream: runStream(linkSettings(), clock);
    case CommandPath::automatic:
      if (!bothTerminals()) runStream(linkSettings(), clock);
      runMonitor(MonitorUI::Mode::monitor, linkSettings(), std::move(clock));
    case CommandPath::inspector: return runInspectorCommand(arguments.subspan(1), linkSettings());
    case CommandPath::decide:
      if (!bothTerminals()) {
        writeWhole(2, decideNeedsTerminalMessage);
        return 1;
      }
      runMonitor(MonitorUI::Mode::decideOnly, linkSettings(), std::move(clock));
  }
  return 2;
}

}  // namespace corvane
