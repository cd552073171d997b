#pragma once
// The exec guard: every program started from a marked filesystem waits in the kernel
// (fanotify's FAN_OPEN_EXEC_PERM) until this answers.
//
// Threads: one reader takes the kernel's events, judges a file it knows from the facts cache and
// answers at once, before it reads anything about the process; an unknown file goes to a worker,
// which examines it through the event's descriptor. Each event is answered by the deadline: past
// it the launch is let through and reported as not enforced. The sink is called on the reader
// and the workers, never with a lock of this class held.
//
// One execve gives an event for the program and one for each interpreter the kernel starts with
// it ("#!" line, ELF loader), all of the same process: the interpreters are judged too, but fold
// into the program's launch, which an interpreter's refusal amends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "corvane/guard/ProgramFacts.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"
#include "corvane/shared/guard/LaunchDecision.hpp"

namespace corvane {

class LaunchSink {
 public:
  virtual ~LaunchSink() = default;
  // One launch judged.
  virtual void launched(const GuardEvent& event) = 0;
  // The launch `id` reported before was refused after all, by one of its interpreters.
  virtual void refusedLater(const Uuid& id, GuardDecision::Reason reason) = 0;
};

class ExecGuard {
 public:
  struct Settings {
    std::chrono::milliseconds deadline{250};
    std::size_t workers = 2;
    // How long the loader run as a program may take to open the program it loads: until then
    // every open on the marked filesystems waits for the guard; past it, in Protect and Lockdown,
    // a loader that still runs as the program is ended.
    std::chrono::milliseconds loaderRun{1000};
    // Decide in the kernel's BPF LSM too, where it runs: what no mark lets fanotify see (another
    // user namespace's mounts, FUSE, memfd) is refused where launches are refused. `kernelScope`:
    // only the descendants of this process (0: every task), for tests on a shared machine.
    bool kernel = false;
    std::uint32_t kernelScope = 0;
    RiskyPlaces places;
    // Told of every answer, right after the kernel has it, on the thread that gave it: the
    // process the event held, when the reader took the event and when it was answered. How the
    // benchmark measures holds; the daemon passes none.
    std::function<void(std::int32_t pid, std::chrono::steady_clock::time_point received,
                       std::chrono::steady_clock::time_point answered)>
        answered;
  };

  // Opens the kernel's queue (unbounded: a full bounded queue would let execs through). The
  // examiner and the sink outlive the guard. Fails with a sentence when fanotify is refused.
  static std::expected<std::unique_ptr<ExecGuard>, std::string> create(Settings settings, ProgramExaminer& examiner,
                                                                       LaunchSink& sink);
  ~ExecGuard();
  ExecGuard(const ExecGuard&) = delete;
  ExecGuard& operator=(const ExecGuard&) = delete;

  // Gates every exec from the filesystem that holds `path`, in every mount namespace.
  // `kernelDevice`: the filesystem's device as the mount table gives it (major << 20 | minor),
  // for the kernel's side; none: read from the table of this process.
  std::expected<void, std::string> markFilesystem(const std::string& path,
                                                  std::optional<std::uint64_t> kernelDevice = std::nullopt);
  // Takes effect for the next event; safe from any thread.
  void setConfig(GuardConfig config);
  GuardConfig config() const;

  // Starts the reader and the workers; stop answers what is held (allowing it) and joins them.
  void start();
  void stop();

  // Whether the kernel's BPF LSM decides beside fanotify (else fanotify alone).
  bool decidesInKernel() const;
  std::int64_t launchesSeen() const;
  std::int64_t blocked() const;
  // Answered by the deadline rather than a verdict.
  std::int64_t late() const;
  // When the reader last went round its loop (the watchdog's proof of life).
  std::chrono::steady_clock::time_point lastTurn() const;

  struct State;

 private:
  explicit ExecGuard(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvane
