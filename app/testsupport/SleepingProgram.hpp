#pragma once
// Another program, whose flows the filter judges (the application's own always pass): a
// `sleep 600`, as long as a test may run on a loaded machine, killed and reaped with the object.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace corvane::testing {

struct SleepingProgram {
  pid_t pid = -1;
  SleepingProgram() {
    char path[] = "/bin/sleep";
    char seconds[] = "600";
    char* argv[] = {path, seconds, nullptr};
    if (::posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  ~SleepingProgram() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  SleepingProgram(const SleepingProgram&) = delete;
  SleepingProgram& operator=(const SleepingProgram&) = delete;
};

}  // namespace corvane::testing
