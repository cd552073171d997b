#include "corvane/app/inspector/agents/InterpreterScripts.hpp"

#include <unistd.h>

#include <array>
#include <filesystem>

#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {

namespace {

std::string fileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view one : words) {
    if (word == one) return true;
  }
  return false;
}

// The options of each interpreter that take the next argument as their value, and those after
// which no script follows (code given inline, a module by name, a prompt).
struct Grammar {
  std::initializer_list<std::string_view> valued;
  std::initializer_list<std::string_view> noScript;
  // Subcommands that run the script that follows them.
  std::initializer_list<std::string_view> running;
  // Subcommands that run something other than a script file.
  std::initializer_list<std::string_view> tools;
};

const Grammar* grammarOf(std::string_view interpreter) {
  static const Grammar node{
      {"-r", "--require", "--import", "--loader", "--experimental-loader", "-C", "--conditions", "--input-type",
       "--title", "--env-file", "--inspect-port", "--stack-size", "--max-old-space-size"},
      {"-e", "--eval", "-p", "--print", "-i", "--interactive", "-v", "--version", "-h", "--help", "--test"},
      {},
      {}};
  static const Grammar bun{
      {"-r", "--preload", "--cwd", "--config", "-c", "--env-file", "--port"},
      {"-e", "--eval", "-p", "--print", "-v", "--version", "-h", "--help"},
      {"run"},
      {"x",      "install", "i",       "add", "a",    "remove", "rm",     "update",   "test",    "build", "init",
       "create", "c",       "upgrade", "pm",  "repl", "link",   "unlink", "outdated", "publish", "exec"}};
  static const Grammar deno{
      {"-c", "--config", "--import-map", "--lock", "--cert", "--location", "--seed", "--env-file", "--inspect", "-L",
       "--log-level"},
      {"-h", "--help", "-V", "--version", "--eval"},
      {"run", "serve"},
      {"eval",     "repl",        "task",    "test",    "bench",   "fmt",    "lint",     "check", "compile",
       "install",  "uninstall",   "add",     "remove",  "upgrade", "info",   "doc",      "init",  "cache",
       "coverage", "completions", "jupyter", "publish", "types",   "vendor", "outdated", "clean", "x"}};
  static const Grammar python{
      {"-W", "-X", "--check-hash-based-pycs"}, {"-c", "-m", "-h", "-?", "--help", "-V", "--version", "-i"}, {}, {}};
  if (interpreter == "node") return &node;
  if (interpreter == "bun") return &bun;
  if (interpreter == "deno") return &deno;
  if (interpreter == "python3") return &python;
  return nullptr;
}

}  // namespace

InterpreterScripts::InterpreterScripts(Options options) : options_(std::move(options)) {
  if (options_.ticksPerSecond <= 0) options_.ticksPerSecond = 100;
}

std::shared_ptr<InterpreterScripts> InterpreterScripts::ofThisMachine() {
  Options options;
  options.processes = std::make_shared<ProcProcessTable>();
  // Start times count on the boot clock, which runs on through suspends: the real-time clock less
  // it is the boot moment, to the microsecond (/proc/stat's btime is whole seconds only).
  const SystemClock clock;
  options.bootedAt = clock.now() - std::chrono::duration<double>(clock.continuous()).count();
  const long ticks = ::sysconf(_SC_CLK_TCK);
  options.ticksPerSecond = ticks > 0 ? static_cast<double>(ticks) : 100;
  return std::make_shared<InterpreterScripts>(std::move(options));
}

std::optional<std::string> InterpreterScripts::interpreterOf(const AppIdentity& app) {
  const std::string name = fileName(app.path);
  if (name == "node" || name == "nodejs") return "node";
  if (name == "bun" || name == "deno") return name;
  if (name == "python" || name == "python3") return "python3";
  // python3.11, python3.12: the versioned executable the python3 link leads to.
  if (name.starts_with("python3.") && name.size() > 8 && name.find_first_not_of("0123456789", 8) == std::string::npos) {
    return "python3";
  }
  return std::nullopt;
}

std::optional<std::string> InterpreterScripts::scriptOf(std::string_view interpreter,
                                                        std::span<const std::string> arguments,
                                                        const std::optional<std::string>& workingDirectory) {
  const Grammar* grammar = grammarOf(interpreter);
  if (!grammar || arguments.size() < 2) return std::nullopt;
  std::optional<std::string> found;
  bool subcommandSeen = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      if (i + 1 < arguments.size()) found = arguments[i + 1];
      break;
    }
    if (argument.size() > 1 && argument.front() == '-') {
      const std::string_view name = std::string_view(argument).substr(0, argument.find('='));
      if (oneOf(name, grammar->noScript)) return std::nullopt;
      // Python's short options run together ("-uc code", "-Bm module").
      if (interpreter == "python3" && argument[1] != '-') {
        const std::string_view flags = std::string_view(argument).substr(1);
        for (std::size_t at = 0; at < flags.size(); ++at) {
          if (flags[at] == 'c' || flags[at] == 'm') return std::nullopt;
          if (flags[at] == 'W' || flags[at] == 'X') {
            if (at + 1 == flags.size()) ++i;
            break;
          }
        }
        continue;
      }
      if (argument.find('=') == std::string::npos && oneOf(name, grammar->valued)) ++i;
      continue;
    }
    if (!subcommandSeen && (grammar->running.size() > 0 || grammar->tools.size() > 0)) {
      subcommandSeen = true;
      if (oneOf(argument, grammar->running)) continue;
      if (oneOf(argument, grammar->tools)) return std::nullopt;
    }
    found = argument;
    break;
  }
  if (!found || found->empty() || *found == "-") return std::nullopt;
  std::filesystem::path path(*found);
  if (path.is_relative()) {
    if (!workingDirectory || workingDirectory->empty()) return std::nullopt;
    path = std::filesystem::path(*workingDirectory) / path;
  }
  return path.lexically_normal().string();
}

std::optional<std::string> InterpreterScripts::script(const AppIdentity& app, std::int32_t pid, Date started) {
  const std::optional<std::string> interpreter = interpreterOf(app);
  if (!interpreter || !options_.processes || pid <= 0) return std::nullopt;
  const std::optional<ProcessLineage> lineage = options_.processes->lineage(pid);
  if (!lineage) return std::nullopt;
  const Date began = options_.bootedAt + static_cast<double>(lineage->startTime) / options_.ticksPerSecond;
  // A process that began after the exchange is another one that was given the same pid.
  if (began > started) return std::nullopt;
  const std::pair<std::int32_t, std::uint64_t> key{pid, lineage->startTime};
  {
    const std::lock_guard lock(mutex_);
    if (const auto held = known_.find(key); held != known_.end()) return held->second;
  }
  std::optional<std::string> found;
  if (const auto arguments = options_.processes->arguments(pid)) {
    found = scriptOf(*interpreter, *arguments, options_.processes->workingDirectory(pid));
  }
  // Read after the arguments: a process that ended and left its pid to a new one meanwhile has
  // another start, and what was read is not its.
  const std::optional<ProcessLineage> after = options_.processes->lineage(pid);
  if (!after || !after->isSameProcess(*lineage)) return std::nullopt;
  const std::lock_guard lock(mutex_);
  if (known_.size() >= options_.capacity) known_.clear();
  known_.emplace(key, found);
  return found;
}

}  // namespace corvane
