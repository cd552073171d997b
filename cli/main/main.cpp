// corvanectl: the terminal monitor, the decisions pane, the stream printer and the Inspector control
// of Corvane.

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corvane/cli/CommandLine.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/ConnectingGroup.hpp"
#include "corvane/platform/linux/SecureStart.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

int main(int argc, char** argv) {
  // The filter vouches only for a process that holds its own connection and that no other program
  // of its user may attach to: drop every inherited descriptor (a socket another process connected)
  // before becoming not dumpable, so there is no moment when it is both.
  if (::close_range(3, ~0U, 0) != 0) {
    for (long fd = 3, last = ::sysconf(_SC_OPEN_MAX); fd < last; ++fd) ::close(static_cast<int>(fd));
  }
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Installed set-group-ID: without the variables that load code, before any library reads them
  // (executing itself again if it was started with them), and with the group kept for connecting.
  corvane::securestart::startCleanly(argv);
  corvane::clientgroup::keepForConnecting();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The process's one clock and one queue for the filter link's callbacks and retries.
  const int status = corvane::runCommandLine(arguments, std::make_shared<corvane::SystemClock>(),
                                             std::make_shared<corvane::ThreadScheduler>("corvanectl.link"));
  // Everything is written straight to its descriptor. A link thread that let go of the last
  // reference from its own task runs on detached; ending here keeps it from meeting the
  // destruction of static objects it may still use (the IPC's error categories among them).
  std::_Exit(status);
}
