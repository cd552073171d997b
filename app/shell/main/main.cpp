// The application, without views for now: it runs the application model, live on the filter link
// or in demo mode, and writes every flow, prompt and rule change as one line on standard output;
// live, it also says when the link to the filter comes up or drops.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

#include "corvane/app/filtercontrol/InstallMover.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/DemoConsole.hpp"
#include "corvane/app/shell/FilterLinkConsole.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/UserDefaults.hpp"

namespace {

constexpr int exitUsage = 64;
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
      "  Without --demo: connects to the filter quillot.corvane.filter (retrying until it runs)\n"
      "  and writes every flow, prompt and rule change it reports; answer prompts with corvanectl.\n"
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

// SIGINT and SIGTERM end the event loop through a pipe, so the quit path runs on the main thread.
int signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool catchQuitSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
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

  // The composition root: the one user defaults, main-thread scheduler and clock of the process,
  // handed to everything that needs them.
  const auto defaults = std::make_shared<corvane::UserDefaults>();
  const bool demo = options.demo || demoFromEnvironment() || defaults->boolValue("CorvaneDemo").value_or(false);

  const corvane::SchedulerPtr mainThread = std::make_shared<corvane::MainThreadScheduler>();
  const corvane::ClockPtr clock = std::make_shared<corvane::SystemClock>();
  std::random_device entropy;
  const auto seed = [&entropy] { return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy(); };

  // A terminal signal asks for a quit; SIGTERM comes from another process, SIGINT from the user.
  using QuitRequest = corvane::CrashGuard::QuitRequest;
  QuitRequest quitRequest = QuitRequest::ownQuit;
  std::unique_ptr<QSocketNotifier> quitSignals;
  if (catchQuitSignals()) {
    quitSignals = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(quitSignals.get(), &QSocketNotifier::activated, [&quitRequest] {
      unsigned char number = 0;
      while (::read(signalPipe[0], &number, 1) == 1) {
        if (number == SIGTERM) quitRequest = QuitRequest::anotherProcess;
      }
      QCoreApplication::quit();
    });
  }

  if (!demo) {
    writeLine("live mode: prompts are shown here but not answered; answer them with corvanectl");
  }

  corvane::AppModel::Environment environment;
  environment.mainThread = mainThread;
  environment.clock = clock;
  environment.defaults = defaults;
  environment.bundlePath = corvane::InstallMover::bundlePath(QCoreApplication::applicationFilePath().toStdString());
  environment.demoSeed = seed();
  corvane::AppModel model(demo, std::move(environment));

  corvane::DemoConsole console(&model.connectionLog(), &model.prompts(), &model.rules(), mainThread,
                               std::mt19937_64(seed()), writeLine,
                               demo ? corvane::DemoConsole::Answering::demoUser : corvane::DemoConsole::Answering::nobody);
  std::unique_ptr<corvane::FilterLinkConsole> link;
  if (corvane::XPCClient* client = model.client()) {
    link = std::make_unique<corvane::FilterLinkConsole>(client, corvane::FilterLinkConsole::socketsOf(*client),
                                                         mainThread, writeLine);
  }

  if (options.seconds) {
    mainThread->scheduleAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*options.seconds)),
        [] { QCoreApplication::quit(); });
  }
  const int status = QCoreApplication::exec();
  model.quit(quitRequest);
  return status;
}
