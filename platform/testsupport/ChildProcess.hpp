#pragma once
// A child process for tests of process identity: forked from the test, it waits until told and
// then execs a program, so a test can look at it both before and after the exec.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

class ChildProcess {
 public:
  // Forks; the child runs `program` with `arguments` once release() is called.
  ChildProcess(std::string program, std::vector<std::string> arguments) {
    int go[2];
    int execed[2];
    if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(execed, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here: wait for the word, then exec. The exec closes
      // the write end of `execed`, which tells the parent it has happened.
      ::close(go[1]);
      ::close(execed[0]);
      char byte = 0;
      while (::read(go[0], &byte, 1) < 0) {
      }
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(go[0]);
    ::close(execed[1]);
    go_ = go[1];
    execed_ = execed[0];
    if (pid_ < 0) ADD_FAILURE() << "fork failed";
  }

  ~ChildProcess() {
    // Killed before its pipes close, so a child never released never runs its program.
    stop();
    if (go_ >= 0) ::close(go_);
    if (execed_ >= 0) ::close(execed_);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Lets the child exec and returns once it has (or has failed and ended).
  void release() {
    if (go_ < 0) return;
    const char byte = 1;
    if (::write(go_, &byte, 1) != 1) ADD_FAILURE() << "could not release the child";
    ::close(go_);
    go_ = -1;
    char ignored = 0;
    while (::read(execed_, &ignored, 1) < 0) {
    }
    ::close(execed_);
    execed_ = -1;
  }

  // Sends `signal` and reaps the child if it ends within `patience`; whether it did. A server
  // that stops its own children on a signal (a database's fast shutdown) is stopped so.
  bool terminate(int signal, std::chrono::milliseconds patience) {
    if (pid_ <= 0) return true;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Kills and reaps the child; its pid no longer names it afterwards.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int execed_ = -1;
};

}  // namespace corvane::testing
