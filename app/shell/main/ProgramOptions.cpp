#include "ProgramOptions.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace corvane::program {
namespace {

// About 31 years: longer runs are not timed, and the timer's nanoseconds cannot overflow.
constexpr double longestRun = 1e9;

std::optional<double> parseSeconds(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0 ||
      value > longestRun) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void printUsage(std::FILE* to) {
  std::fputs(
      "Usage: Corvane [--demo] [--kit-gallery] [--seconds N] | --screenshot DIR\n"
      "  Without --demo: connects to the filter quillot.corvane.filter (retrying until it runs)\n"
      "  and writes every flow, prompt and rule change it reports; answer prompts with corvanectl.\n"
      "  One Corvane runs per user (one live, one demo): a second launch brings its main window\n"
      "  forward and exits.\n"
      "  --demo            run demo mode: a demo engine stands in for the filter (also -CorvaneDemo,\n"
      "                    the environment variable CorvaneDemo=1 or the defaults flag CorvaneDemo)\n"
      "  --kit-gallery     demo mode, with a window showing every control of the UI kit\n"
      "  --seconds N       stop after N seconds\n"
      "  --screenshot DIR  render every screen, offscreen and in demo mode, to DIR as PNG files and\n"
      "                    exit; non-zero when a picture is blank or QML warned\n",
      to);
}

std::variant<ProgramOptions, std::string> parseProgramOptions(const QStringList& arguments) {
  ProgramOptions options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const std::string argument = arguments[i].toStdString();
    if (argument == "--demo" || argument == "-CorvaneDemo") {
      options.demo = true;
    } else if (argument == "--kit-gallery") {
      options.kitGallery = true;
      options.demo = true;
    } else if (argument == "--seconds") {
      if (i + 1 >= arguments.size()) return std::string("--seconds needs a number of seconds.");
      const std::string value = arguments[++i].toStdString();
      options.seconds = parseSeconds(value);
      if (!options.seconds) return "--seconds needs a positive number of seconds, not \"" + value + "\".";
    } else if (argument == "--screenshot") {
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
        return std::string("--screenshot needs the folder to write the pictures to.");
      }
      options.screenshotFolder = arguments[++i].toStdString();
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
  return value &&
         (std::string_view(value) == "1" || std::string_view(value) == "YES" || std::string_view(value) == "true");
}

bool demoUserAnswersFromEnvironment() {
  const char* value = std::getenv("CORVANE_DEMO_ANSWERS");
  return !(value && std::string_view(value) == "nobody");
}

}  // namespace corvane::program
