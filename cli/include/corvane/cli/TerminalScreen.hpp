#pragma once
// The monitor's hold on the terminal: raw keys without echo, the alternate screen with the
// cursor hidden, and the way back. The state is process-wide because the signal handlers that
// give the terminal back must find it; everything here that a handler calls is safe there.

#include <string_view>

namespace corvane {

// Saves standard input's attributes and file status flags, turns off echo, canonical input,
// IEXTEN, ICRNL and IXON (ISIG stays, so Ctrl-C still interrupts), makes standard input
// non-blocking and switches to the alternate screen. False, and nothing changed, when standard
// input is no terminal.
bool enterScreen();

// Puts the saved attributes and file flags back and leaves the alternate screen; nothing when
// the screen is not held. Safe in a signal handler.
void restoreTerminal();

// SIGINT, SIGTERM, SIGHUP: give the terminal back and end with status 0. SIGTSTP: give it back,
// stop, and take it again on SIGCONT. SIGWINCH and SIGCONT are reported through
// terminalEventDescriptor(). SIGPIPE is ignored.
void installTerminalSignalHandlers();

// Readable whenever the window was resized or the process continued after a stop: the screen
// must then be drawn whole. Drain it with drainTerminalEvents().
int terminalEventDescriptor();
void drainTerminalEvents();

// Writes all of `text` to standard output; a failure other than EINTR or EAGAIN drops the rest.
void writeAll(std::string_view text);

struct TerminalSize {
  int rows = 24;
  int cols = 80;
};

// Standard output's window size; 24 by 80 when it is unknown or zero.
TerminalSize terminalSize();

}  // namespace corvane
