#pragma once
// Waiting in a test for what another thread or process does: one deadline for every test, so a
// broken build fails instead of hanging and a working one never comes near it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane::testing {

// Long enough never to be reached by a working build; it only keeps a broken one from hanging.
inline constexpr std::chrono::seconds patience{20};

// Polls `ready` until it holds or `limit` has passed, and says whether it held; for state that
// changes without anyone signalling it (a socket's queue, a daemon's files, another thread's flag).
template <class Predicate>
bool eventually(Predicate ready, std::chrono::milliseconds every = std::chrono::milliseconds(1),
                std::chrono::seconds limit = patience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return ready();
    std::this_thread::sleep_for(every);
  }
  return true;
}

// Waits on the test thread for a condition that another thread makes true and signals.
template <class Predicate>
bool eventually(std::mutex& mutex, std::condition_variable& changed, Predicate ready) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, patience, ready);
}

}  // namespace corvane::testing
