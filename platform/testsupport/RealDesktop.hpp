#pragma once
// A real X server for the tests that drive a program as a user meets it: Xvfb on a free display
// with a window manager, programs beside the test with their output in a file, and xdotool to read
// and move windows. The application's desktop tests and the traffic widget's share it. A test
// skips with `skipReason` when Xvfb, xdotool or every window manager is missing.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

extern char** environ;

namespace corvane::testing {

inline std::optional<std::filesystem::path> installed(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

inline std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A program running beside the test, its output in a file; killed and reaped with the object.
class Background {
 public:
  // `handOver`, when given, is the child's descriptor 3.
  Background(const std::filesystem::path& program, std::vector<std::string> arguments,
             const std::vector<std::string>& environment, const std::filesystem::path& output, int handOver = -1) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (handOver >= 0) posix_spawn_file_actions_adddup2(&actions, handOver, 3);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    using namespace std::chrono_literals;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const bool ended = eventually([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 20ms, 5s);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

// Xvfb with a window manager, in `folder` (its logs and a private "run" folder for the programs).
struct RealDesktopServer {
  std::string skipReason;      // why there is none: the test skips
  std::string managerProblem;  // the window manager did not take the screen: the test fails
  std::filesystem::path folder;
  std::string display;
  std::string windowManager;
  std::unique_ptr<Background> server;
  std::unique_ptr<Background> manager;

  // `managers`: the window managers to try, in order; CORVANE_DESKTOP_WM picks one of them.
  void start(const std::string& name, int width, int height, std::vector<std::string> managers) {
    using namespace std::chrono_literals;
    const std::optional<std::filesystem::path> xvfb = installed("Xvfb");
    const std::optional<std::filesystem::path> xdotool = installed("xdotool");
    if (!xvfb || !xdotool) {
      skipReason = "Xvfb or xdotool is not installed (scripts/bootstrap installs xvfb and xdotool).";
      return;
    }
    std::optional<std::filesystem::path> wm;
    const char* chosen = std::getenv("CORVANE_DESKTOP_WM");
    if (chosen && *chosen != '\0') managers = {chosen};
    for (const std::string& candidate : managers) {
      if ((wm = installed(candidate))) {
        windowManager = candidate;
        break;
      }
    }
    if (!wm) {
      skipReason = chosen && *chosen != '\0'
                       ? "The window manager CORVANE_DESKTOP_WM names is not installed."
                       : "No window manager is installed (scripts/bootstrap installs xfwm4, icewm and openbox).";
      return;
    }
    folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    // Xvfb takes the first free display itself and writes its number down the pipe once it
    // listens: no guessing of a number another test may take at the same moment, and no client
    // started before the server answers.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      server = std::make_unique<Background>(
          *xvfb,
          std::vector<std::string>{"-displayfd", "3", "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
          std::vector<std::string>{}, folder / "xvfb.log", ends[1]);
      ::close(ends[1]);
      std::string number;
      pollfd wait{ends[0], POLLIN, 0};
      char c = 0;
      while (::poll(&wait, 1, 10000) == 1 && ::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
      ::close(ends[0]);
      if (c == '\n' && !number.empty() && server->running()) display = ":" + number;
    }
    if (display.empty()) {
      skipReason = "Xvfb did not start on a free display:\n" + readAll(folder / "xvfb.log");
      return;
    }
    // Without its compositor, which Xvfb's software rendering does not need.
    const std::vector<std::string> options =
        windowManager == "xfwm4" ? std::vector<std::string>{"--compositor=off"} : std::vector<std::string>{};
    const auto startManager = [&] {
      manager =
          std::make_unique<Background>(*wm, options, std::vector<std::string>{"DISPLAY=" + display}, folder / "wm.log");
    };
    startManager();
    // The program starts once the window manager answers for the desktop (it has taken the
    // screen's management): a window mapped before then is placed and focused by nobody. A
    // manager that gave up while the loaded server was still coming up is started again.
    SubprocessOptions query;
    query.timeLimit = 10s;
    query.environment = {"DISPLAY=" + display};
    int starts = 1;
    if (!eventually(
            [&] {
              const auto result = Subprocess::run(*xdotool, {"get_desktop"}, query);
              if (result && result->succeeded()) return true;
              if (!manager->running() && starts < 3 && server->running()) {
                ++starts;
                startManager();
              }
              return false;
            },
            50ms, 30s)) {
      managerProblem = "the window manager " + windowManager + " did not take the screen within 30 s (started " +
                       std::to_string(starts) + " times, X server " + (server->running() ? "running" : "ended") +
                       "):\n" + readAll(folder / "wm.log") + "\nX server's log:\n" + readAll(folder / "xvfb.log");
    }
  }

  void stop() {
    manager.reset();
    server.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  // A program's output on this display (an empty text when it failed).
  std::string run(const std::string& program, const std::vector<std::string>& arguments) const {
    using namespace std::chrono_literals;
    SubprocessOptions options;
    options.timeLimit = 10s;
    options.environment = {"DISPLAY=" + display};
    const std::optional<std::filesystem::path> path = installed(program);
    if (!path) return {};
    const auto result = Subprocess::run(*path, arguments, options);
    return result && result->succeeded() ? result->output : std::string();
  }
  std::string xdotool(const std::vector<std::string>& arguments) const { return run("xdotool", arguments); }

  std::optional<Geometry> geometry(const std::string& window) const {
    Geometry g;
    bool any = false;
    for (const std::string& line : lines(xdotool({"getwindowgeometry", "--shell", window}))) {
      const auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      const int value = std::atoi(line.c_str() + equals + 1);
      if (key == "X") g.x = value, any = true;
      if (key == "Y") g.y = value;
      if (key == "WIDTH") g.width = value;
      if (key == "HEIGHT") g.height = value;
    }
    return any ? std::optional<Geometry>(g) : std::nullopt;
  }
};

}  // namespace corvane::testing
