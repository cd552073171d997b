// A plan of 255 limited programs (one endpoint each, IPv4 and IPv6 alternating) and a cap,
// applied through rtnetlink by the throttle helper's shaper on a veth interface: 257 classes on
// each of the interface and the ifb device, 510 filters, the ingress redirect. The teardown
// between runs is not timed. As root only, in a network namespace made for the run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/throttlehelper/NetlinkShaperKernel.hpp"
#include "corvane/throttlehelper/PacketShaper.hpp"

namespace corvane {
namespace {

ThrottlePlan widePlan() {
  ThrottlePlan plan;
  plan.capBitsPerSecond = 100'000'000;
  for (int i = 0; i < 255; ++i) {
    const std::string address = i % 2 ? "fd00::" + std::to_string(i + 1)
                                      : "10.9." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
    plan.targets.push_back({64'000 + i * 1000, {{address, static_cast<std::uint16_t>(1000 + i)}}});
  }
  return plan;
}

void BM_ApplyWidePlan(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root, to make a network namespace");
    return;
  }
  const std::string ns = "cvthb" + std::to_string(::getpid());
  const std::string ip = "/usr/sbin/ip";
  Subprocess::run(ip, {"netns", "add", ns});
  Subprocess::run(ip, {"-n", ns, "link", "add", "bench0", "type", "veth", "peer", "name", "bench1"});
  Subprocess::run(ip, {"-n", ns, "link", "set", "bench0", "up"});
  Subprocess::run(ip, {"-n", ns, "link", "set", "bench1", "up"});
  const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
    state.SkipWithError("the namespace could not be entered");
  } else if (auto kernel = NetlinkShaperKernel::open(); !kernel) {
    state.SkipWithError(kernel.error().c_str());
  } else {
    PacketShaper shaper(*kernel);
    const ThrottlePlan plan = widePlan();
    ThrottlePlan inForce;
    for (auto _ : state) {
      const ThrottleHelperReply reply = shaper.apply(plan);
      if (!reply.ok) {
        state.SkipWithError(reply.message.value_or("apply failed").c_str());
        break;
      }
      state.PauseTiming();
      shaper.teardown();
      state.ResumeTiming();
    }
  }
  if (home >= 0) ::setns(home, CLONE_NEWNET);
  if (home >= 0) ::close(home);
  if (target >= 0) ::close(target);
  Subprocess::run(ip, {"netns", "del", ns});
}
BENCHMARK(BM_ApplyWidePlan)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace corvane
