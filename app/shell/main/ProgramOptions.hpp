#pragma once
// The command line of the program Corvane.

#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace corvane::program {

struct ProgramOptions {
  bool demo = false;
  std::optional<double> seconds;
  // --screenshot DIR: render every registered screen to DIR and exit.
  std::optional<std::string> screenshotFolder;
  // --kit-gallery: demo mode with a window of the UI kit's gallery.
  bool kitGallery = false;
  bool help = false;
};

// The options, or the sentence that says what is wrong with the command line.
std::variant<ProgramOptions, std::string> parseProgramOptions(const QStringList& arguments);

// Whether the environment variable CorvaneDemo asks for demo mode ("1", "YES" or "true").
bool demoFromEnvironment();
// Whether the demo user answers the demo's prompts: not when CORVANE_DEMO_ANSWERS is "nobody", which
// leaves every prompt to whoever sits at the screen (trying the prompt by hand, the desktop tests).
bool demoUserAnswersFromEnvironment();

void printUsage(std::FILE* to);

inline constexpr int exitUsage = 64;

}  // namespace corvane::program
