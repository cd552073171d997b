// A small program that starts as the application and corvanectl do (SecureStart, ClientGroup) and
// prints what it then is, for the tests to run as a set-group-ID copy: `probe environ` (with the
// environment a started program and a detached one get, a line "child NAME=value" and "detached
// NAME=value" each), `probe children`, `probe connect FOLDER` and `probe seams NAME...` (a line
// "seam NAME=value" or "seam NAME refused" each, as TestSeams gives it). Every start prints "start", so a
// test counts the execs.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "corvane/platform/helpers/InjectingVariables.hpp"
#include "corvane/platform/linux/ConnectingGroup.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/SecureStart.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

extern char** environ;

namespace {

using namespace corvane;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += " " + name;
  return out;
}

// The Gid line of a status file, its tabs as spaces.
std::string gidLine(const std::string& statusFile) {
  std::ifstream in(statusFile);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Gid:")) continue;
    for (char& c : line) c = c == '\t' ? ' ' : c;
    return line.substr(4);
  }
  return " none";
}

int environment() {
  const auto starting = securestart::startingEnvironment();
  say("starting" +
      joined(starting ? securestart::injectingNamesIn(*starting) : std::vector<std::string>{"unreadable"}));
  std::vector<std::string> now;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (isInjectingVariable(name) || name == securestart::restartedVariable) now.emplace_back(name);
  }
  say("now" + joined(now));
  std::vector<std::string> names;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    names.emplace_back(text.substr(0, text.find('=')));
  }
  std::sort(names.begin(), names.end());
  say("names" + joined(names));
  if (const char* mark = std::getenv("CORVANE_PROBE_MARK")) say(std::string("mark ") + mark);
  const auto child = Subprocess::run("/usr/bin/env", {});
  if (!child || !child->succeeded()) say("child not started");
  std::istringstream lines(child ? child->output : std::string());
  for (std::string line; std::getline(lines, line);) say("child " + line);
  const auto detached = Subprocess::startDetached("/bin/sh", {"-c", "/usr/bin/env | /usr/bin/sed 's/^/detached /'"});
  if (!detached) say("detached not started: " + detached.error().message);
  return 0;
}

// The Gid line a program started here reads of itself.
std::string childLine() {
  const auto result = Subprocess::run("/usr/bin/sed", {"-n", "s/^Gid:\\t*//p", "/proc/self/status"});
  if (!result || !result->succeeded()) return "not started";
  std::string line = result->output;
  for (char& c : line) c = c == '\t' ? ' ' : c;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return " " + line;
}

int children() {
  say("self" + gidLine("/proc/self/status"));
  {
    const clientgroup::ConnectingScope scope;
    say("in-scope" + gidLine("/proc/thread-self/status"));
    say("run-child" + childLine());
    // A detached child writes its own line to this program's output.
    const auto started =
        Subprocess::startDetached("/usr/bin/sed", {"-n", "s/^Gid:/detached-child/p", "/proc/self/status"});
    if (!started) say("detached-child not started: " + started.error().message);
  }
  say("after-scope" + gidLine("/proc/thread-self/status"));
  // Another thread holds the scope while this one starts a program.
  std::string other;
  std::thread holder([&] {
    const clientgroup::ConnectingScope scope;
    other = gidLine("/proc/thread-self/status");
    std::thread([&] { say("beside-scope-child" + childLine()); }).join();
  });
  holder.join();
  say("holder" + other);
  return 0;
}

// The group the peer of an accepted connection carries.
std::string peerGroup(int listener) {
  const int accepted = ::accept(listener, nullptr, nullptr);
  if (accepted < 0) return " none";
  ucred credentials{};
  socklen_t length = sizeof credentials;
  const bool read = ::getsockopt(accepted, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
  ::close(accepted);
  return read ? " " + std::to_string(credentials.gid) : " none";
}

int connecting(const std::string& folder) {
  const std::string path = folder + "/probe.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ::unlink(path.c_str());
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    say("no listener");
    return 1;
  }
  IpcLoop loop("probe.ipc");
  const IpcClient client(loop, IpcPeerPolicy{{::getuid()}, {}, false});
  const auto connection = client.connectAt(path);
  if (!connection) {
    say("ipc not connected: " + connection.error().message);
    return 1;
  }
  say("ipc-peer-gid" + peerGroup(listener));
  const int plain = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(plain, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    say("plain not connected");
    return 1;
  }
  say("plain-peer-gid" + peerGroup(listener));
  ::close(plain);
  return 0;
}

int seams(int argc, char** argv) {
  for (int index = 2; index < argc; ++index) {
    const std::optional<std::string> value = testseams::value(argv[index]);
    say(std::string("seam ") + argv[index] + (value ? "=" + *value : std::string(" refused")));
  }
  return 0;
}

}  // namespace

// Under AddressSanitizer: LeakSanitizer cannot trace a process that is not dumpable, which a
// set-group-ID start is, and such a process cannot read the options from its own environment.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  say("start");
  corvane::securestart::startCleanly(argv);
  corvane::clientgroup::keepForConnecting();
  gid_t real = 0, effective = 0, saved = 0;
  ::getresgid(&real, &effective, &saved);
  say("groups " + std::to_string(real) + " " + std::to_string(effective) + " " + std::to_string(saved));
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "environ") return environment();
  if (mode == "children") return children();
  if (mode == "connect" && argc > 2) return connecting(argv[2]);
  if (mode == "seams") return seams(argc, argv);
  say("usage: probe environ | children | connect FOLDER | seams NAME...");
  return 2;
}
