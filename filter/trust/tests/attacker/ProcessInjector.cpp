// corvane-test-inject: an injector a local attacker runs, which starts one of the product's
// programs as its traced child and changes the child's code before the program runs, without a
// file or a variable of its own in the child:
//
//   corvane-test-inject poke RESULT PROGRAM [ARGUMENTS...]
//     at the exec stop, writes over the code at the program's entry point (PTRACE_POKETEXT, which
//     copies the page on write) and detaches;
//   corvane-test-inject mem RESULT PROGRAM [ARGUMENTS...]
//     at the exec stop, opens the child's /proc/PID/mem (allowed while it traces it), detaches,
//     keeps the descriptor, and writes over the same code through it once the child made itself
//     not dumpable (the kernel checks access only at open).
//
// The words written are the ones that were there, so the program runs on as it would: what the
// filter sees is a process whose code a tracer wrote, whatever it wrote. RESULT receives
// {"child": pid, "changed": bool} once the change is made; the injector then waits for the child,
// which dies with it (PR_SET_PDEATHSIG).

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AttackFrames.hpp"

namespace {

// The program's entry point, from the child's auxiliary vector.
std::uintptr_t entryPoint(pid_t child) {
  std::ifstream auxv("/proc/" + std::to_string(child) + "/auxv", std::ios::binary);
  Elf64_auxv_t entry{};
  while (auxv.read(reinterpret_cast<char*>(&entry), sizeof entry)) {
    if (entry.a_type == AT_ENTRY) return entry.a_un.a_val;
    if (entry.a_type == AT_NULL) break;
  }
  return 0;
}

// Once the child is not dumpable its /proc files are root's.
bool waitUntilUndumpable(pid_t child) {
  const std::string status = "/proc/" + std::to_string(child) + "/status";
  for (int attempt = 0; attempt < 4000; ++attempt) {
    struct ::stat info {};
    if (::stat(status.c_str(), &info) != 0) return false;
    if (info.st_uid == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: corvane-test-inject poke|mem RESULT PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const char* result = argv[2];
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[3], argv + 3);
    ::_exit(127);
  }
  int status = 0;
  // The exec stop: the new program is in place and none of it has run.
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return 1;
  const std::uintptr_t entry = entryPoint(child);
  bool changed = false;
  int mem = -1;
  if (entry != 0 && mode == "poke") {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKTEXT, child, reinterpret_cast<void*>(entry), nullptr);
    changed = errno == 0 &&
              ::ptrace(PTRACE_POKETEXT, child, reinterpret_cast<void*>(entry), reinterpret_cast<void*>(word)) == 0;
  } else if (entry != 0 && mode == "mem") {
    mem = ::open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
  }
  ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  if (mem >= 0 && waitUntilUndumpable(child)) {
    unsigned char code[16] = {};
    const auto at = static_cast<off_t>(entry);
    changed = ::pread(mem, code, sizeof code, at) == static_cast<ssize_t>(sizeof code) &&
              ::pwrite(mem, code, sizeof code, at) == static_cast<ssize_t>(sizeof code);
  }
  corvane::attack::writeResult(result, {{"child", child}, {"changed", changed}});
  ::waitpid(child, &status, 0);
  return 0;
}
