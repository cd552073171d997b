#pragma once
// Running another program and collecting what it printed: always a fixed program path and a fixed
// argument vector, never a shell, so nothing in an argument is ever interpreted. Every program
// started here runs with the user's own group in all three slots, never the group a set-group-ID
// client keeps for connecting (ClientGroup).

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct SubprocessResult {
  // The exit status, or 128 + the signal number when a signal ended the program.
  int exitStatus = 0;
  bool signalled = false;
  // What it wrote to standard output and standard error, each cut at Subprocess::maxOutput bytes.
  std::string output;
  std::string errorOutput;

  bool succeeded() const { return !signalled && exitStatus == 0; }
};

struct SubprocessError {
  enum class Kind {
    missing,   // the program does not exist
    failed,    // it could not be started (not executable, no resources)
    timedOut,  // it ran past its time limit and was killed
  };
  Kind kind = Kind::failed;
  // A complete sentence naming the program.
  std::string message;
  int systemError = 0;
};

struct SubprocessOptions {
  // Killed (SIGKILL) and reported as timed out past this; none waits for as long as it runs.
  std::optional<std::chrono::milliseconds> timeLimit;
  // Added to the inherited environment (the user's own, securestart::userEnvironment, where the
  // start kept one), "NAME=value" each, in place of any variable of the same name. LC_ALL=C is
  // always set so that the output of tools can be read the same on every machine.
  std::vector<std::string> environment;
  // Given to the program as its standard input (a generated file such as an nft ruleset); none
  // gives it /dev/null.
  std::optional<std::string> input;
};

class Subprocess {
 public:
  static constexpr std::size_t maxOutput = 1 << 20;

  // Runs `program` (an absolute path, not looked up in PATH) with `arguments` (without the
  // program's own name) and waits for it to end. Standard input is options.input, else /dev/null.
  static std::expected<SubprocessResult, SubprocessError> run(const std::filesystem::path& program,
                                                              const std::vector<std::string>& arguments,
                                                              const SubprocessOptions& options = {});

  // Starts `program` (an absolute path) with `arguments` in a session of its own and does not wait
  // for it (a desktop program: a file manager, a browser, the settings): its standard input is
  // /dev/null, its output this process's, its environment the user's own (as Subprocess::run's, without
  // LC_ALL=C). Fails with a sentence
  // when the program could not be executed.
  static std::expected<void, SubprocessError> startDetached(const std::filesystem::path& program,
                                                            const std::vector<std::string>& arguments);
};

}  // namespace corvane
