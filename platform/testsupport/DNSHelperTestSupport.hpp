#pragma once
// The DNS helper executable started by a test in folders of the test's own, with this test program
// named as the application, and the framed requests a test sends it on its socket.

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

extern char** environ;

namespace corvane::testing {

// The helper's folders under `folder` (run, etc, system), with an identity manifest that names
// this test program as the application.
inline void makeDNSHelperFolders(const std::filesystem::path& folder) {
  for (const char* name : {"run", "etc/identities.d", "system"}) std::filesystem::create_directories(folder / name);
  std::ofstream(folder / "etc" / "identities.d" / "corvane.json")
      << R"([{"path": ")" << std::filesystem::canonical("/proc/self/exe").string()
      << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
}

// This process's environment for a helper in `folder`'s folders with `hosts` as its hosts file,
// logging to its standard error, and `more` settings. This process's group stands for
// corvane-client, as the installed programs' does.
inline std::vector<std::string> dnsHelperEnvironment(const std::filesystem::path& folder,
                                                     const std::filesystem::path& hosts,
                                                     std::initializer_list<std::string> more) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  for (std::string setting :
       {"CORVANE_RUN_DIR=" + (folder / "run").string(), "CORVANE_ETC_DIR=" + (folder / "etc").string(),
        "CORVANE_SYSTEM_DIR=" + (folder / "system").string(), "CORVANE_HOSTS_FILE=" + hosts.string(),
        "CORVANE_CLIENT_GID=" + std::to_string(::getgid()), std::string("CORVANE_LOG_STDERR=1")})
    env.push_back(setting);
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Starts the helper executable with `environment`, its standard error appended to `log`; the
// posix_spawn result (0 when it started), its pid in `pid`.
inline int spawnDNSHelper(pid_t& pid, std::vector<std::string> environment, const std::filesystem::path& log) {
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = CORVANE_DNSHELPER_EXECUTABLE;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

// A connection to the helper's socket; not valid when it does not accept.
inline FileDescriptor connectToDNSHelper(const std::filesystem::path& socket) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return FileDescriptor();
  return fd;
}

// One framed request and its reply's text; empty when the connection closed first. Safe after a
// fork.
inline std::string exchangeWithDNSHelper(int fd, std::int64_t id, const std::string& method, const json::Value& args) {
  const std::string body = json::write(json::Value{{"id", id}, {"method", method}, {"args", args}});
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
  const std::string frame = std::string(reinterpret_cast<const char*>(&length), 4) + body;
  if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return {};
  auto readExactly = [&](char* into, std::size_t count) {
    for (std::size_t got = 0; got < count;) {
      const ssize_t n = ::recv(fd, into + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  };
  std::uint32_t replyLength = 0;
  if (!readExactly(reinterpret_cast<char*>(&replyLength), 4)) return {};
  std::string reply(ntohl(replyLength), '\0');
  if (!readExactly(reply.data(), reply.size())) return {};
  return reply;
}

}  // namespace corvane::testing
