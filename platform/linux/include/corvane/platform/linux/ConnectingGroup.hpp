#pragma once
// The group a set-group-ID program (the application, corvanectl) is started with: the filter and
// the helpers know their clients by it, so the program holds it only while it connects to them.
// The rest of the time it runs with the user's own group, so the files it makes, the programs it
// starts and everything else it does are the user's as before. In a program that was not started
// set-group-ID (a build run from its build folder, the tests, the filter) all of it does nothing.

#include <sys/types.h>

#include <optional>

namespace corvane::clientgroup {

// First thing in main, before any thread starts: the set-group-ID group moves to the saved slot
// (setresgid(real, real, set-group-ID)), where only a ConnectingScope takes it back.
void keepForConnecting();

// The group keepForConnecting kept, if the program was started with one.
std::optional<gid_t> kept();

// In a child between fork and exec (async-signal-safe): the user's own group in all three slots,
// so the program it becomes never holds the kept group, whatever thread started it and when.
void dropInChild() noexcept;

// The calling thread's connections made while it lives carry the kept group (SO_PEERCRED). The
// kernel keeps credentials per thread, and this changes only the calling thread's, so no other
// thread, and no child another thread starts meanwhile, ever has it. Nests.
class ConnectingScope {
 public:
  ConnectingScope();
  ~ConnectingScope();
  ConnectingScope(const ConnectingScope&) = delete;
  ConnectingScope& operator=(const ConnectingScope&) = delete;
};

}  // namespace corvane::clientgroup
