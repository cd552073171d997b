// The application. For now it has no views and no filter link: it runs demo mode, writing what
// the demo engine does as lines on standard output.

#include <QCoreApplication>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>

#include "corvane/app/ConnectionLog.hpp"
#include "corvane/app/DemoConsole.hpp"
#include "corvane/app/DemoDevices.hpp"
#include "corvane/app/DemoEngine.hpp"
#include "corvane/app/DeviceCenter.hpp"
#include "corvane/app/MainThreadScheduler.hpp"
#include "corvane/app/PromptCenter.hpp"
#include "corvane/app/RulesClient.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/UserDefaults.hpp"

namespace {

constexpr int exitUsage = 64;
constexpr int exitNoFilterLink = 2;
// About 31 years: longer runs are not timed, and the timer's nanoseconds cannot overflow.
constexpr double longestRun = 1e9;

struct Options {
  bool demo = false;
  std::optional<double> seconds;
  bool help = false;
};

void printUsage(std::FILE* to) {
  std::fputs(
      "Usage: Corvane [--demo] [--seconds N]\n"
      "  --demo       run demo mode: a demo engine stands in for the filter (also -CorvaneDemo,\n"
      "               the environment variable CorvaneDemo=1 or the defaults flag CorvaneDemo)\n"
      "  --seconds N  stop after N seconds\n",
      to);
}

std::optional<double> parseSeconds(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0 ||
      value > longestRun) {
    return std::nullopt;
  }
  return value;
}

// Gives the options, or the sentence that says what is wrong with the command line.
std::variant<Options, std::string> parseOptions(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const std::string argument = arguments[i].toStdString();
    if (argument == "--demo" || argument == "-CorvaneDemo") {
      options.demo = true;
    } else if (argument == "--seconds") {
      if (i + 1 >= arguments.size()) return std::string("--seconds needs a number of seconds.");
      const std::string value = arguments[++i].toStdString();
      options.seconds = parseSeconds(value);
      if (!options.seconds) return "--seconds needs a positive number of seconds, not \"" + value + "\".";
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else {
      return "unknown argument \"" + argument + "\".";
    }
  }
  return options;
}

bool demoFromEnvironment() {
  const char* value = std::getenv("CorvaneDemo");
  return value && (std::string_view(value) == "1" || std::string_view(value) == "YES" ||
                   std::string_view(value) == "true");
}

void writeLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Corvane");

  const auto parsed = parseOptions(QCoreApplication::arguments());
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "Corvane: %s\n", corvane::escapedForLog(*problem).c_str());
    printUsage(stderr);
    return exitUsage;
  }
  const Options options = std::get<Options>(parsed);
  if (options.help) {
    printUsage(stdout);
    return 0;
  }

  const auto defaults = corvane::UserDefaults::shared();
  const bool demo = options.demo || demoFromEnvironment() || defaults->boolValue("CorvaneDemo").value_or(false);
  if (!demo) {
    std::fputs(
        "Corvane: the filter link is not wired in this executable yet; run it with --demo for demo mode.\n",
        stderr);
    return exitNoFilterLink;
  }

  const corvane::SchedulerPtr mainThread = corvane::MainThreadScheduler::shared();
  const corvane::ClockPtr clock = corvane::SystemClock::shared();
  std::random_device entropy;
  const auto seed = [&entropy] { return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy(); };

  corvane::ConnectionLog log(corvane::ConnectionLog::defaultCapacity);
  corvane::PromptCenter prompts;
  corvane::RulesClient rules(mainThread, clock, defaults);
  corvane::DeviceCenter devices(clock);
  corvane::DemoConsole console(&log, &prompts, &rules, mainThread, std::mt19937_64(seed()), writeLine);
  corvane::DemoEngine engine(&log, &rules, &prompts,
                             std::make_unique<corvane::DemoDevices>(&devices, mainThread, clock, defaults), mainThread,
                             clock, defaults, corvane::DemoEngine::Generator(seed()));
  engine.start();

  if (options.seconds) {
    mainThread->scheduleAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*options.seconds)),
        [] { QCoreApplication::quit(); });
  }
  return QCoreApplication::exec();
}
