// The application's memory in demo mode: the real program, started offscreen in folders of its
// own, showing one section (or whatever it shows at launch), and measured after it has run for a
// while (25 s unless CORVANE_BENCH_APP_SECONDS says otherwise). The counters, in MB:
//   rss      resident set (VmRSS), what a system monitor shows
//   peak     the highest resident set so far (VmHWM)
//   pss      proportional set (smaps_rollup), shared pages split among their users
//   anon     private memory: the heap, the threads' stacks and anonymous maps (Pss_Anon)
//   file     mapped files: the program, its libraries, fonts, caches (Pss_File)
//   shmem    shared memory: the window's buffers, memfd (Pss_Shmem)
//   heap     the [heap] mapping alone, resident
//   arenas   anonymous mappings of 1 MB and more, resident: malloc's thread arenas and big blocks
// One iteration is one run of the program; run with --benchmark_repetitions for medians. Aim:
// rss under 120 MB in every section. CORVANE_BENCH_APP_PROGRAM names another build's Corvane to
// measure instead of this build's, for a before and after.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "corvane/platform/linux/TestSeams.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double megabytes(long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

// The "Name:  123 kB" lines of a /proc file, by name, in kB.
std::map<std::string, long> kilobyteFields(const fs::path& file) {
  std::map<std::string, long> fields;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream value(line.substr(colon + 1));
    long number = 0;
    std::string unit;
    if (value >> number >> unit && unit == "kB") fields[line.substr(0, colon)] = number;
  }
  return fields;
}

// The resident kB of the [heap] mapping and of the big anonymous mappings, from smaps.
struct AnonymousSplit {
  long heap = 0;
  long arenas = 0;
};

AnonymousSplit anonymousSplit(pid_t pid) {
  AnonymousSplit split;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  enum class Kind { other, heap, bigAnonymous } kind = Kind::other;
  while (std::getline(in, line)) {
    // A mapping's header: "start-end perms offset dev inode [path]".
    const std::size_t dash = line.find('-');
    const bool header = dash != std::string::npos && dash > 0 && line.find(':') > dash &&
                        line.find_first_not_of("0123456789abcdef") == dash;
    if (header) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields, path);
      path.erase(0, path.find_first_not_of(' '));
      const unsigned long start = std::stoul(range.substr(0, dash), nullptr, 16);
      const unsigned long end = std::stoul(range.substr(dash + 1), nullptr, 16);
      kind = path == "[heap]"                             ? Kind::heap
             : path.empty() && end - start >= (1ul << 20) ? Kind::bigAnonymous
                                                          : Kind::other;
      continue;
    }
    if (kind == Kind::other || !line.starts_with("Rss:")) continue;
    const long kilobytes = std::stol(line.substr(4));
    (kind == Kind::heap ? split.heap : split.arenas) += kilobytes;
  }
  return split;
}

// The program in demo mode, offscreen, with its settings, state and runtime folders in a scratch
// folder, its test console on a pipe and its output in a file there.
class DemoProgram {
 public:
  DemoProgram(int seconds, bool geek) {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-memory-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const std::string name(text.substr(0, text.find('=')));
      static const std::vector<std::string> replaced{"HOME",
                                                     "XDG_RUNTIME_DIR",
                                                     "XDG_CONFIG_HOME",
                                                     "XDG_DATA_HOME",
                                                     "XDG_STATE_HOME",
                                                     "XDG_CACHE_HOME",
                                                     "CORVANE_RUN_DIR",
                                                     "CORVANE_TEST_CONSOLE",
                                                     "QT_QPA_PLATFORM",
                                                     "CorvaneDemo",
                                                     "CORVANE_BENCH_APP_PROGRAM"};
      if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) variables.emplace_back(text);
    }
    for (const char* name : {"home", "runtime", "config", "data", "state", "cache", "run"}) {
      std::error_code ignored;
      fs::create_directories(folder_ / name, ignored);
    }
    fs::permissions(folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // Geek mode lists every section in the sidebar.
    if (geek) {
      std::error_code ignored;
      fs::create_directories(folder_ / "config" / "corvane", ignored);
      std::ofstream(folder_ / "config" / "corvane" / "defaults.json") << R"({"corvane.mode": "geek"})";
    }
    const auto set = [&](const std::string& name, const std::string& value) {
      variables.push_back(name + "=" + value);
    };
    set("HOME", (folder_ / "home").string());
    set("XDG_RUNTIME_DIR", (folder_ / "runtime").string());
    set("XDG_CONFIG_HOME", (folder_ / "config").string());
    set("XDG_DATA_HOME", (folder_ / "data").string());
    set("XDG_STATE_HOME", (folder_ / "state").string());
    set("XDG_CACHE_HOME", (folder_ / "cache").string());
    set("CORVANE_RUN_DIR", (folder_ / "run").string());
    set("CORVANE_TEST_CONSOLE", "1");
    if (!testseams::value("CORVANE_BENCH_APP_DISPLAY")) set("QT_QPA_PLATFORM", "offscreen");

    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    const int output = ::open((folder_ / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    // The program ends itself a little after the measurement, should this process die first.
    const std::optional<std::string> other = testseams::value("CORVANE_BENCH_APP_PROGRAM");
    const std::string program = other && !other->empty() ? *other : std::string(CORVANE_APP_PROGRAM);
    std::vector<std::string> arguments{program, "--demo", "--seconds", std::to_string(seconds + 20)};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output);
    input_ = input[1];
  }

  ~DemoProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && !ended(); ++i) std::this_thread::sleep_for(50ms);
      if (!ended()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (input_ >= 0) ::close(input_);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  DemoProgram(const DemoProgram&) = delete;
  DemoProgram& operator=(const DemoProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // Whether the program has ended (and is reaped).
  bool ended() {
    if (reaped_) return true;
    int status = 0;
    reaped_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
    return reaped_;
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::fprintf(stderr, "the program's console did not take \"%s\"\n", line.c_str());
    }
  }

  std::string output() const {
    std::ifstream in(folder_ / "output");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The section the console's last state line names.
  std::string shownSection() const {
    const std::string text = output();
    const std::size_t line = text.rfind("state guide=");
    if (line == std::string::npos) return {};
    const std::size_t at = text.find(" section=", line);
    if (at == std::string::npos) return {};
    const std::size_t start = at + 9;
    return text.substr(start, text.find(' ', start) - start);
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
};

int runSeconds() {
  const std::optional<std::string> text = testseams::value("CORVANE_BENCH_APP_SECONDS");
  const int seconds = text ? std::atoi(text->c_str()) : 25;
  return seconds > 0 ? seconds : 25;
}

// `section` empty: what the program shows at launch, in the mode it starts in. A section is picked
// on the sidebar, in geek mode.
void DemoModeMemory(benchmark::State& state, const std::string& section) {
  const int seconds = runSeconds();
  std::map<std::string, long> status, rollup;
  AnonymousSplit split;
  for (auto _ : state) {
    DemoProgram program(seconds, !section.empty());
    if (!program.started()) {
      state.SkipWithError("the program did not start");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!section.empty()) {
      std::this_thread::sleep_for(2s);
      program.send("sidebar select " + section);
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    if (program.ended()) {
      state.SkipWithError(("the program ended early:\n" + program.output()).c_str());
      return;
    }
    if (!section.empty() && program.shownSection() != section) {
      state.SkipWithError(("the program does not show " + section + ":\n" + program.output()).c_str());
      return;
    }
    const fs::path proc = "/proc/" + std::to_string(program.pid());
    status = kilobyteFields(proc / "status");
    rollup = kilobyteFields(proc / "smaps_rollup");
    split = anonymousSplit(program.pid());
  }
  state.counters["rss"] = megabytes(status["VmRSS"]);
  state.counters["peak"] = megabytes(status["VmHWM"]);
  state.counters["pss"] = megabytes(rollup["Pss"]);
  state.counters["anon"] = megabytes(rollup["Pss_Anon"]);
  state.counters["file"] = megabytes(rollup["Pss_File"]);
  state.counters["shmem"] = megabytes(rollup["Pss_Shmem"]);
  state.counters["heap"] = megabytes(split.heap);
  state.counters["arenas"] = megabytes(split.arenas);
}

const bool registered = [] {
  const std::vector<std::pair<std::string, std::string>> cases{{"launch", ""},
                                                               {"overview", "overview"},
                                                               {"map", "map"},
                                                               {"connections", "connections"},
                                                               {"apps", "apps"},
                                                               {"rules", "rules"},
                                                               {"devices", "devices"},
                                                               {"network", "network"},
                                                               {"inspector", "inspector"},
                                                               {"settings", "settings"}};
  for (const auto& [name, section] : cases) {
    benchmark::RegisterBenchmark(("DemoModeMemory/" + name).c_str(),
                                 [section](benchmark::State& state) { DemoModeMemory(state, section); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace
}  // namespace corvane
