#pragma once
// Debian's own polkitd for one test: on a system bus of the test's alone (a dbus-daemon whose
// socket every user may reach), in a mount namespace of its own where the product's .policy files
// are the only actions and the test's rules the only rules. The rules answer the test's user yes or
// no, or send the request to an authentication agent that never answers (the owner walked away from
// the dialog). The answer is a file the rules read at each request, so a test can change it; every
// request polkitd saw is in its log.
//
// A user of the test's own (one no account names) is added to the users and groups the bus and
// polkitd read, as an installed system names its desktop's owner: the bus admits only users it can
// look up.
//
// Nothing of the machine's polkit changes: the bind mounts are in the namespace of the bus and
// polkitd alone.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Eventually.hpp"

namespace corvane::testing {

class RealPolkit {
 public:
  static constexpr const char* polkitd = "/usr/lib/polkit-1/polkitd";
  static constexpr const char* busDaemon = "/usr/bin/dbus-daemon";
  static constexpr const char* unshare = "/usr/bin/unshare";

  // yes: polkit.Result.YES; no: NO; nothing: AUTH_SELF, and the agent never answers.
  enum class Answer { yes, no, nothing };

  // Why polkitd cannot be run here; nothing when it can.
  static std::optional<std::string> unavailable() {
    if (::geteuid() != 0) return "a polkitd of the test's own needs root (bind mounts over its folders)";
    for (const char* program : {polkitd, busDaemon, unshare}) {
      if (::access(program, X_OK) != 0) {
        return std::string(program) + " is missing (scripts/bootstrap installs polkitd, dbus-daemon, util-linux)";
      }
    }
    return std::nullopt;
  }

  // A user of the test's own, with its own group and, when not 0, another it may hold.
  struct User {
    std::string name;
    uid_t uid = 0;
    gid_t group = 0;
    gid_t otherGroup = 0;
  };

  // `policies`: the folder whose *.policy files are the actions polkitd knows; `agent`: the silent
  // agent program (needed only for Answer::nothing); `user`: a user of the test's own, if any.
  RealPolkit(const std::filesystem::path& policies, Answer answer, std::filesystem::path agent = {},
             std::optional<User> user = std::nullopt)
      : agentProgram_(std::move(agent)) {
    std::string pattern = "/tmp/corvane-polkit-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    // polkitd runs as its own user, the clients as theirs: every one must reach the bus and the rules.
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    std::error_code error;
    for (const char* sub : {"actions", "rules", "none"}) {
      std::filesystem::create_directory(folder_ / sub, error);
      ::chmod((folder_ / sub).c_str(), 0755);
    }
    for (const auto& entry : std::filesystem::directory_iterator(policies, error)) {
      if (entry.path().extension() != ".policy") continue;
      std::filesystem::copy_file(entry.path(), folder_ / "actions" / entry.path().filename(), error);
      ::chmod((folder_ / "actions" / entry.path().filename()).c_str(), 0644);
    }
    setAnswer(answer);
    writeRules();
    writeBusConfig();
    // The machine's users and groups, and the test's user among them, over /etc in the namespace.
    std::string accounts;
    if (user) {
      std::filesystem::copy_file("/etc/passwd", folder_ / "passwd", error);
      std::filesystem::copy_file("/etc/group", folder_ / "group", error);
      std::ofstream(folder_ / "passwd", std::ios::app)
          << user->name << ":x:" << user->uid << ":" << user->group << "::/nonexistent:/usr/sbin/nologin\n";
      std::ofstream groups(folder_ / "group", std::ios::app);
      groups << user->name << ":x:" << user->group << ":\n";
      if (user->otherGroup != 0) groups << user->name << "-other:x:" << user->otherGroup << ":" << user->name << "\n";
      groups.close();
      for (const char* file : {"passwd", "group"}) ::chmod((folder_ / file).c_str(), 0644);
      accounts = "mount --bind '" + (folder_ / "passwd").string() + "' /etc/passwd && mount --bind '" +
                 (folder_ / "group").string() + "' /etc/group && ";
    }

    bus_ = spawn({unshare, "--mount", "--propagation", "private", "/bin/sh", "-c",
                  accounts + "exec " + busDaemon + " --config-file='" + (folder_ / "bus.conf").string() +
                      "' --nofork --nopidfile"},
                 folder_ / "bus.log");
    if (!eventually([&] { return std::filesystem::exists(folder_ / "bus"); })) {
      ADD_FAILURE() << "dbus-daemon did not start: " << read(folder_ / "bus.log");
      return;
    }
    const std::string binds = accounts + "mount --bind '" + (folder_ / "actions").string() +
                              "' /usr/share/polkit-1/actions && mount --bind '" + (folder_ / "rules").string() +
                              "' /etc/polkit-1/rules.d && mount --bind '" + (folder_ / "none").string() +
                              "' /usr/share/polkit-1/rules.d && exec " + polkitd;
    polkitd_ = spawn({unshare, "--mount", "--propagation", "private", "/bin/sh", "-c", binds}, folder_ / "polkitd.log",
                     {"DBUS_SYSTEM_BUS_ADDRESS=" + address()});
    if (!eventually([&] { return log().find("Acquired the name org.freedesktop.PolicyKit1") != std::string::npos; })) {
      ADD_FAILURE() << "polkitd did not take its name on the bus: " << log();
    }
  }

  ~RealPolkit() {
    for (pid_t* pid : {&agent_, &polkitd_, &bus_}) stop(*pid);
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  RealPolkit(const RealPolkit&) = delete;
  RealPolkit& operator=(const RealPolkit&) = delete;

  // The bus's address, for DBUS_SYSTEM_BUS_ADDRESS of the filter and the helpers.
  std::string address() const { return "unix:path=" + (folder_ / "bus").string(); }

  // The answer of the requests from now on.
  void setAnswer(Answer answer) {
    const char* word = answer == Answer::yes ? "yes" : answer == Answer::no ? "no" : "nothing";
    const std::filesystem::path next = folder_ / "answer.next";
    std::ofstream(next) << word << "\n";
    ::chmod(next.c_str(), 0644);
    std::filesystem::rename(next, folder_ / "answer");
  }

  // Starts the agent that never answers, registered for the process `pid` (the application's:
  // polkit asks the agent of the subject it checks). It has registered when this returns.
  void startSilentAgent(pid_t pid) {
    if (agentProgram_.empty()) {
      ADD_FAILURE() << "no agent program was given";
      return;
    }
    agent_ = spawn({agentProgram_.string(), std::to_string(pid), (folder_ / "agent.log").string()},
                   folder_ / "agent.out", {"DBUS_SYSTEM_BUS_ADDRESS=" + address()});
    if (!eventually([&] { return read(folder_ / "agent.log").find("registered") != std::string::npos; })) {
      ADD_FAILURE() << "the agent did not register: " << read(folder_ / "agent.out") << log();
    }
  }

  // The action ids polkitd was asked about, in order, each with the user it was asked for
  // ("quillot.corvane.guard.switch nobody").
  std::vector<std::string> requests() const {
    std::vector<std::string> seen;
    std::istringstream lines(log());
    const std::string mark = "corvane-test asked ";
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(mark);
      if (at != std::string::npos) seen.push_back(line.substr(at + mark.size()));
    }
    return seen;
  }

  // What the silent agent was asked to begin ("begin <action id>") and told to cancel.
  std::string agentLog() const { return read(folder_ / "agent.log"); }

  std::string log() const { return read(folder_ / "polkitd.log"); }

 private:
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Only the product's actions are answered by the test; any other falls to its .policy defaults.
  void writeRules() {
    const std::filesystem::path rules = folder_ / "rules" / "50-corvane-test.rules";
    std::ofstream(rules) << "polkit.addRule(function(action, subject) {\n"
                            "  if (action.id.indexOf(\"quillot.corvane.\") != 0) return polkit.Result.NOT_HANDLED;\n"
                            "  polkit.log(\"corvane-test asked \" + action.id + \" \" + subject.user);\n"
                            "  var answer = polkit.spawn([\"/bin/cat\", \""
                         << (folder_ / "answer").string()
                         << "\"]).trim();\n"
                            "  if (answer == \"yes\") return polkit.Result.YES;\n"
                            "  if (answer == \"nothing\") return polkit.Result.AUTH_SELF;\n"
                            "  return polkit.Result.NO;\n"
                            "});\n";
    ::chmod(rules.c_str(), 0644);
  }

  void writeBusConfig() {
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>system</type>\n  <listen>unix:path="
        << (folder_ / "bus").string()
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow send_destination=\"*\"/>\n"
           "    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  }

  // A child with its output in `output`, none of the test's descriptors, and `environment` added.
  static pid_t spawn(std::vector<std::string> words, const std::filesystem::path& output,
                     std::vector<std::string> environment = {}) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int none = ::open("/dev/null", O_RDONLY);
      if (out < 0 || none < 0) ::_exit(126);
      ::dup2(none, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::close_range(3, ~0U, 0);
      for (std::string& setting : environment) ::putenv(setting.data());
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid < 0) ADD_FAILURE() << "fork failed";
    return pid;
  }

  static void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  std::filesystem::path folder_;
  std::filesystem::path agentProgram_;
  pid_t bus_ = -1;
  pid_t polkitd_ = -1;
  pid_t agent_ = -1;
};

}  // namespace corvane::testing
