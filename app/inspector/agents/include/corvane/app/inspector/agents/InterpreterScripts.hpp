#pragma once
// The script an interpreter (node, bun, deno, python3) runs, so that an agent installed with npm
// or pip is named and grouped by its script rather than as "node". The script comes from the
// process's own command line, which the process may rewrite: it names and groups calls, never a
// rule or trust. A command line is read only while the process's start (its stat line) lies before
// the exchange, so a later process given the same pid never names an earlier exchange; what was
// read is kept by pid and start time. Any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

class InterpreterScripts {
 public:
  struct Options {
    std::shared_ptr<const ProcProcessTable> processes;
    // The moment the machine booted, which process start times count from.
    Date bootedAt;
    // Clock ticks per second of the start times (sysconf(_SC_CLK_TCK)).
    double ticksPerSecond = 100;
    // Processes remembered; the memory starts over when it is full.
    std::size_t capacity = 4096;
  };

  explicit InterpreterScripts(Options options);
  // This machine's /proc and boot moment.
  static std::shared_ptr<InterpreterScripts> ofThisMachine();

  // "node", "bun", "deno" or "python3" (python, python3.12 too), by the executable's file name;
  // none for any other program.
  static std::optional<std::string> interpreterOf(const AppIdentity& app);
  // The script path in an interpreter's arguments (the first being the interpreter as invoked),
  // made absolute against `workingDirectory` when relative and one is known; none when it
  // evaluates code given inline, starts a module by name, runs a tool of its own or shows a prompt.
  static std::optional<std::string> scriptOf(std::string_view interpreter, std::span<const std::string> arguments,
                                             const std::optional<std::string>& workingDirectory);

  // The script `pid` was running when `app` made an exchange that began at `started`: none for a
  // program that is not an interpreter, a process gone or unreadable, or one that began later.
  std::optional<std::string> script(const AppIdentity& app, std::int32_t pid, Date started);

 private:
  Options options_;
  std::mutex mutex_;
  std::map<std::pair<std::int32_t, std::uint64_t>, std::optional<std::string>> known_;
};

}  // namespace corvane
