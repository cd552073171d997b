// One sample of 64 interfaces: the monitor's step over 64 readings, and (as root) the kernel
// reading of a network namespace holding 64 links, made for the run and removed after it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"

namespace {

using namespace corvane;

void BM_SamplerStepOf64Interfaces(benchmark::State& state) {
  std::vector<InterfaceReading> readings(64);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    readings[i].name = "eth" + std::to_string(i);
    readings[i].kind = InterfaceKind::ethernet;
    readings[i].isUp = i % 3 != 0;
    readings[i].addresses = {"10.0." + std::to_string(i) + ".2", "fe80::" + std::to_string(i)};
  }
  InterfaceSampler sampler;
  double now = 0;
  for (auto _ : state) {
    now += 1;
    for (auto& reading : readings) reading.bytesIn += 1500 * (1 + reading.name.size());
    sampler.sample(readings, Date{now});
    benchmark::DoNotOptimize(sampler.interfaces().data());
  }
}
BENCHMARK(BM_SamplerStepOf64Interfaces)->Unit(benchmark::kMicrosecond);

// A namespace of its own with 32 veth pairs (64 links) and its loopback, entered by this thread
// only.
class SixtyFourLinks {
 public:
  SixtyFourLinks() : name_("cvbench-" + std::to_string(::getpid())) {
    if (::geteuid() != 0) return;
    std::string command = "ip netns add " + name_ + " && ip -n " + name_ + " link set lo up";
    for (int i = 0; i < 32; ++i) {
      const std::string a = "cva" + std::to_string(i), b = "cvb" + std::to_string(i);
      command += " && ip -n " + name_ + " link add " + a + " type veth peer name " + b + " && ip -n " + name_ +
                 " addr add 10.77." + std::to_string(i) + ".1/24 dev " + a + " && ip -n " + name_ + " link set " + a +
                 " up && ip -n " + name_ + " link set " + b + " up";
    }
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return;
    home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
  }
  ~SixtyFourLinks() {
    if (home_ >= 0) {
      (void)::setns(home_, CLONE_NEWNET);
      ::close(home_);
    }
    if (::geteuid() == 0) (void)std::system(("ip netns delete " + name_ + " >/dev/null 2>&1").c_str());
  }
  bool entered() const { return entered_; }

 private:
  std::string name_;
  int home_ = -1;
  bool entered_ = false;
};

void BM_KernelReadingOf64Interfaces(benchmark::State& state) {
  SixtyFourLinks links;
  if (!links.entered()) {
    state.SkipWithError("needs root to make a namespace of 64 links");
    return;
  }
  std::size_t count = 0;
  for (auto _ : state) {
    const auto readings = InterfaceReader::read();
    count = readings.size();
    benchmark::DoNotOptimize(readings.data());
  }
  state.counters["interfaces"] = static_cast<double>(count);
}
BENCHMARK(BM_KernelReadingOf64Interfaces)->Unit(benchmark::kMicrosecond);

}  // namespace
