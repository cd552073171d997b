// The camera holders' search: every descriptor of 2 000 processes (a /proc laid out as the kernel
// shows it: pid folders with an fd folder of links) looked at for two capture nodes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "corvane/app/devices/CaptureHolders.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct FakeProc {
  fs::path root;
  FakeProc() {
    // In memory, as /proc is: a disk's symbolic links cost far more to read than the kernel's.
    const fs::path memory = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (memory / "corvane-bench-proc-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    for (int pid = 1; pid <= 2000; ++pid) {
      const fs::path fd = root / std::to_string(pid) / "fd";
      fs::create_directories(fd);
      // Ten descriptors each: files, sockets and, for one process in 500, the camera.
      for (int n = 0; n < 10; ++n) {
        std::string target =
            n < 4 ? "/usr/lib/lib" + std::to_string(n) + ".so" : "socket:[" + std::to_string(pid * 10 + n) + "]";
        if (n == 9 && pid % 500 == 0) target = "/dev/video0";
        fs::create_symlink(target, fd / std::to_string(n));
      }
    }
  }
  ~FakeProc() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void HoldersAmong2000Processes(benchmark::State& state) {
  static const FakeProc proc;
  const std::vector<std::string> nodes{"/dev/video0", "/dev/video2"};
  for (auto _ : state) {
    auto holders = captureHolders(nodes, proc.root);
    if (holders["/dev/video0"].size() != 4) state.SkipWithError("holders were missed");
    benchmark::DoNotOptimize(holders);
  }
}
BENCHMARK(HoldersAmong2000Processes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
