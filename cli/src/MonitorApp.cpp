#include "corvane/cli/MonitorApp.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "corvane/cli/MonitorKeys.hpp"
#include "corvane/cli/TerminalScreen.hpp"

namespace corvane {

namespace {

sigset_t terminalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, signal);
  return set;
}

[[noreturn]] void endMonitor(int status) {
  restoreTerminal();
  std::_Exit(status);
}

}  // namespace

MonitorApp::MonitorApp(MonitorUI::Mode mode, LinkSettings settings, ClockPtr clock)
    : clock_(std::move(clock)), store_(clock_->now()), link_(store_, std::move(settings)), panels_(clock_) {
  ui_.mode = mode;
}

void MonitorApp::render() {
  const Date now = clock_->now();
  store_.expirePrompts(now);
  const MonitorSnapshot snapshot = store_.withLock([&](MonitorStore::Locked& locked) { return locked.snapshot(now); });
  ui_.sync(snapshot);
  const TerminalSize size = terminalSize();
  Canvas frame = ui_.compose(snapshot, size.rows, size.cols, clock_->now(), panels_);
  lastFrameRows_ = size.rows;
  lastFrameCols_ = size.cols;
  writeAll(diff_.render(std::move(frame)));
}

void MonitorApp::redrawWhole() {
  diff_ = ScreenDiff();
  render();
}

bool MonitorApp::handleInput() {
  std::string bytes;
  char buffer[256];
  bool ended = false;
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  if (!bytes.empty()) {
    std::vector<Key> keys = decoder_.feed(bytes);
    escapeDeadline_.reset();
    if (decoder_.hasPending()) escapeDeadline_ = Steady::now() + escapeWait;
    apply(keys);
  }
  return !ended;
}

void MonitorApp::apply(const std::vector<Key>& keys) {
  if (keys.empty()) return;
  const bool fullFrameShown = lastFrameRows_ >= MonitorUI::minimumRows && lastFrameCols_ >= MonitorUI::minimumColumns;
  const KeyBatchResult result = handleKeys(ui_, keys, store_, link_, clock_->now(), fullFrameShown);
  if (ui_.quit) endMonitor(0);
  if (result.redraw) diff_ = ScreenDiff();
  render();
}

void MonitorApp::run() {
  link_.start();
  if (!enterScreen()) {
    constexpr std::string_view message = "corvanectl: the terminal could not be prepared.\n";
    [[maybe_unused]] const ssize_t written = ::write(2, message.data(), message.size());
    std::_Exit(1);
  }
  std::atexit(restoreTerminal);
  installTerminalSignalHandlers();
  // Blocked while the link's threads started, so the terminal's signals come to this thread.
  const sigset_t signals = terminalSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);

  const Steady::time_point start = Steady::now();
  Steady::time_point nextFrame = start;
  bool inputOpen = true;
  for (;;) {
    Steady::time_point now = Steady::now();
    if (now >= nextFrame) {
      render();
      // Steps of the interval from the start, so a slow frame does not shift the later ones.
      while (nextFrame <= now) nextFrame += frameInterval;
    }
    if (escapeDeadline_ && now >= *escapeDeadline_) {
      escapeDeadline_.reset();
      apply(decoder_.flush());
    }

    Steady::time_point wake = nextFrame;
    if (escapeDeadline_) wake = std::min(wake, *escapeDeadline_);
    now = Steady::now();
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
    pollfd fds[2] = {{inputOpen ? 0 : -1, POLLIN, 0}, {terminalEventDescriptor(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(wait, 0)));
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) {
      drainTerminalEvents();
      redrawWhole();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // The terminal is gone: there is nobody left to draw for.
      if (!handleInput()) endMonitor(0);
    }
  }
}

void runMonitor(MonitorUI::Mode mode, LinkSettings settings, ClockPtr clock) {
  const sigset_t signals = terminalSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  static MonitorApp app(mode, std::move(settings), std::move(clock));
  app.run();
}

}  // namespace corvane
