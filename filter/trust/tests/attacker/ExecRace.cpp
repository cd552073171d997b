// corvane-test-exec-race: connect to the filter's service, then become one of the product's
// programs while a child keeps the connection. The socket's peer credentials name the process
// that connected; once it has exec'd, its executable is the product's, but the code that talks on
// the connection is this program's:
//
//   corvane-test-exec-race SOCKET RULES RESULT PROGRAM [ARGUMENT...]
//
// The child waits until the exec has happened (a close-on-exec pipe to it closes), registers,
// sends updateRules with the JSON array of rules in the file RULES, writes
// {"connector": PID, "register": ..., "update": ...} to the file RESULT, kills the exec'd program
// and ends. The exec'd program inherits the connection too, as a careless launcher would leave it.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "AttackFrames.hpp"

extern char** environ;

int main(int argc, char** argv) {
  using corvane::attack::Json;
  if (argc < 5) {
    std::fprintf(stderr, "usage: corvane-test-exec-race SOCKET RULES RESULT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const Json rules = Json::parse(corvane::attack::readWhole(argv[2]), nullptr, false);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  int execSeen[2];
  if (fd < 0 || ::pipe2(execSeen, O_CLOEXEC) != 0) return 1;
  const pid_t connector = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(execSeen[1]);
    char byte;
    // End of file: the connector's exec closed its end (or it died).
    while (::read(execSeen[0], &byte, 1) > 0) {
    }
    Json result = corvane::attack::registerAndReplaceRules(fd, rules);
    result["connector"] = connector;
    corvane::attack::writeResult(argv[3], result);
    ::kill(connector, SIGKILL);
    ::_exit(0);
  }
  ::close(execSeen[0]);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::kill(child, SIGKILL);
    return 1;
  }
  ::execve(argv[4], argv + 4, environ);
  ::kill(child, SIGKILL);
  return 127;
}
