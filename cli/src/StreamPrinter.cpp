#include "corvane/cli/StreamPrinter.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "corvane/cli/FlowLabels.hpp"
#include "corvane/cli/MonitorStore.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {

namespace {

std::string_view colour(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "\x1b[38;5;75m";
    case Verdict::deny: return "\x1b[38;5;203m";
    case Verdict::ask: return "\x1b[38;5;214m";
  }
  return "";
}

}  // namespace

std::string streamLine(const FlowEvent& event, bool colored) {
  std::string line = clockFormatter().format(event.date);
  line += ' ';
  std::string verdict(text(event.verdict));
  verdict.resize(5, ' ');
  line += verdict;
  line += event.direction == FlowDirection::inbound ? " in  " : " out ";
  line += text(event.transport);
  line += ' ';
  line += terminalSafe(programName(event.app.path));
  line += ' ';
  line += terminalSafe(destinationLabel(event));
  if (event.parent) {
    line += " parent=";
    line += terminalSafe(programName(event.parent->path));
  }
  if (colored) line = std::string(colour(event.verdict)) + line + "\x1b[0m";
  line += '\n';
  return line;
}

void printStreamLine(const FlowEvent& event, bool colored) {
  const std::string line = streamLine(event, colored);
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(1, line.data() + written, line.size() - written);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Nobody reads any more: the printer has nothing left to do.
    if (n < 0 && errno == EPIPE) std::_Exit(0);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void runStream(LinkSettings settings, const ClockPtr& clock) {
  // A closed output is seen as EPIPE on our own write; the link's socket must not raise it.
  ::signal(SIGPIPE, SIG_IGN);
  static MonitorStore store(clock->now());
  static Link link(store, std::move(settings));
  static LinkNotices notices(link.sockets());
  const bool colored = ::isatty(1) == 1;
  link.setOnEvent([colored](const FlowEvent& event) { printStreamLine(event, colored); });
  // The flows go to standard output, for pipes; what is said about the link goes beside them.
  link.setOnState([](FilterLinkState state) {
    if (std::optional<std::string> line = notices.after(state)) writeToStandardError(*line);
  });
  link.start();
  for (;;) ::pause();
}

}  // namespace corvane
