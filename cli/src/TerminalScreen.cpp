#include "corvane/cli/TerminalScreen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

constexpr char enterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
constexpr char leaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

termios savedAttributes{};
termios rawAttributes{};
int savedFileFlags = 0;
// The monitor owns the terminal now.
volatile sig_atomic_t screenActive = 0;
// The monitor wants the terminal: taken back after a stop.
volatile sig_atomic_t screenWanted = 0;
int eventPipe[2] = {-1, -1};

// Only async-signal-safe calls below this line up to the handlers' end.
void writeRaw(const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(1, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out{1, POLLOUT, 0};
      ::poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void takeTerminal() {
  ::tcsetattr(0, TCSANOW, &rawAttributes);
  ::fcntl(0, F_SETFL, savedFileFlags | O_NONBLOCK);
  screenActive = 1;
  writeRaw(enterSequence, sizeof enterSequence - 1);
}

void notifyRedraw() {
  if (eventPipe[1] < 0) return;
  const char byte = 'r';
  [[maybe_unused]] const ssize_t ignored = ::write(eventPipe[1], &byte, 1);
}

void onTerminatingSignal(int) {
  restoreTerminal();
  ::_exit(0);
}

void onStop(int) {
  const int savedErrno = errno;
  restoreTerminal();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGTSTP, &defaultAction, &previous);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Continued, and the SIGCONT handler has taken the terminal again; or the stop was discarded
  // (an orphaned process group), and the terminal is taken back here.
  ::sigaction(SIGTSTP, &previous, nullptr);
  if (screenWanted && !screenActive) {
    takeTerminal();
    notifyRedraw();
  }
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  // The shell may have reset the terminal while we were stopped; take it again either way.
  if (screenWanted) takeTerminal();
  notifyRedraw();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  notifyRedraw();
  errno = savedErrno;
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

bool enterScreen() {
  termios current{};
  if (::tcgetattr(0, &current) != 0) return false;
  const int flags = ::fcntl(0, F_GETFL);
  if (flags < 0) return false;
  savedAttributes = current;
  savedFileFlags = flags;
  rawAttributes = current;
  rawAttributes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  rawAttributes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  screenWanted = 1;
  takeTerminal();
  return true;
}

void restoreTerminal() {
  if (!screenActive) return;
  screenActive = 0;
  ::tcsetattr(0, TCSANOW, &savedAttributes);
  ::fcntl(0, F_SETFL, savedFileFlags);
  writeRaw(leaveSequence, sizeof leaveSequence - 1);
}

void installTerminalSignalHandlers() {
  if (eventPipe[0] < 0 && ::pipe2(eventPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    eventPipe[0] = eventPipe[1] = -1;
  }
  install(SIGINT, onTerminatingSignal);
  install(SIGTERM, onTerminatingSignal);
  install(SIGHUP, onTerminatingSignal);
  install(SIGTSTP, onStop);
  install(SIGCONT, onContinue);
  install(SIGWINCH, onResize);
  ::signal(SIGPIPE, SIG_IGN);
}

int terminalEventDescriptor() { return eventPipe[0]; }

void drainTerminalEvents() {
  if (eventPipe[0] < 0) return;
  char buffer[64];
  while (::read(eventPipe[0], buffer, sizeof buffer) > 0) {
  }
}

void writeAll(std::string_view text) { writeRaw(text.data(), text.size()); }

TerminalSize terminalSize() {
  winsize size{};
  if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return {size.ws_row, size.ws_col};
  }
  return {};
}

}  // namespace corvane
