// The filter host's flow table under load, on this kernel, in a network namespace made for the
// run (root only; skipped otherwise):
//  - ConnectDuringFlood: one uid floods new UDP flows (a datagram to each port in turn, refused by
//    the delegate, so each refused flow keeps its answer for minutes) for CORVANE_BENCH_FLOOD_SECONDS
//    (default 10); meanwhile another uid connects to a loopback listener every 5 ms. Reports that
//    uid's connect latency (median, p99, max in microseconds), connects that failed, datagrams the
//    flood sent, and the host's drops (all, and those for the flooding uid's share or rate).
//  - ConnectsBeyondTheTable: CORVANE_BENCH_CONNECTIONS (default 100 000) connections opened and
//    closed by 8 threads at CORVANE_BENCH_RATE a second (default 8 334: a million in two minutes)
//    against a table of 4096 flows, each judged; reports connections per second, connects that
//    failed, flows judged and the host's drops (all, and those for the uid's share or rate).
//    With 1 000 000 it is the two-minute figure. The client resets each connection unless
//    CORVANE_BENCH_CLOSE=fin: a FIN each way leaves a TIME_WAIT socket per connection in the
//    namespace, and finding each new socket's process then grows with their number, which
//    measures the attribution more than the table.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeFilterHostDelegate.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

long environmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : fallback;
}

sockaddr_in loopback(std::uint32_t hostOrderAddress, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(hostOrderAddress);
  address.sin_port = htons(port);
  return address;
}

std::pair<int, std::uint16_t> listenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(INADDR_LOOPBACK, 0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4096) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {-1, 0};
  }
  return {fd, ntohs(address.sin_port)};
}

// Accepts and closes until the listener is shut down.
std::thread acceptor(int listener) {
  return std::thread([listener] {
    while (true) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      ::close(fd);
    }
  });
}

// One connect from `source` (127.x.y.z) to the listener, closed at once (reset, or with a FIN
// each way); its time, or none.
std::optional<std::chrono::nanoseconds> timedConnect(std::uint32_t source, std::uint16_t port, bool reset = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in local = loopback(source, 0);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  const sockaddr_in target = loopback(INADDR_LOOPBACK, port);
  const auto begun = std::chrono::steady_clock::now();
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
  const auto took = std::chrono::steady_clock::now() - begun;
  if (reset) {
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  ::close(fd);
  if (!connected) return std::nullopt;
  return took;
}

struct Host {
  explicit Host(NetfilterFilterHost::Settings settings, std::shared_ptr<testing::FakeFilterHostDelegate> delegate)
      : host(std::make_shared<LinuxNetfilterKernel>(LinuxNetfilterKernel::Settings{}),
             std::make_shared<ProcCodeIdentitySource>(), nullptr, timed(std::move(settings))) {
    started = host.start(std::move(delegate)).has_value();
  }
  static NetfilterFilterHost::Settings timed(NetfilterFilterHost::Settings settings) {
    settings.clock = std::make_shared<SystemClock>();
    settings.scheduler = std::make_shared<ThreadScheduler>("netfilter counts");
    return settings;
  }
  NetfilterFilterHost host;
  bool started = false;
};

std::string field(const std::string& report, const std::string& key) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// Runs `body` in a namespace of its own and puts its "key=value" lines on the state's counters.
void runInNamespace(benchmark::State& state, const std::vector<std::string>& keys,
                    const std::function<std::string()>& body, std::chrono::seconds limit) {
  if (const auto reason = testing::networkNamespacesUnavailable()) {
    state.SkipWithError(reason->c_str());
    return;
  }
  for (auto _ : state) {
    testing::NetworkNamespace space;
    const std::optional<std::string> report = space.run(body, limit);
    if (!report || report->starts_with("error")) {
      state.SkipWithError(report ? report->c_str() : "the run in the namespace crashed or took too long");
      return;
    }
    for (const std::string& key : keys) state.counters[key] = std::atof(field(*report, key).c_str());
  }
}

void ConnectDuringFlood(benchmark::State& state) {
  const long seconds = environmentNumber("CORVANE_BENCH_FLOOD_SECONDS", 10);
  const uid_t flooder = 200000 + static_cast<uid_t>(::getpid() % 100000);
  const uid_t other = flooder + 100000;
  runInNamespace(
      state, {"connects", "failed", "median_us", "p99_us", "max_us", "flood_sent", "drops", "share_drops"},
      [&]() -> std::string {
        const auto [listener, port] = listenOnLoopback();
        if (listener < 0) return "error: no listener";
        std::thread accepting = acceptor(listener);
        auto delegate = std::make_shared<testing::FakeFilterHostDelegate>();
        delegate->onNewFlow = [](const NewFlow& flow) {
          return flow.socketProtocol == IPPROTO_UDP ? NewFlowVerdict::drop() : NewFlowVerdict::allow();
        };
        Host running(NetfilterFilterHost::Settings{}, delegate);
        if (!running.started) return "error: the host did not start";
        // The flood counts what it sent in a shared page.
        auto* sent = static_cast<std::atomic<long>*>(
            ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (sent) std::atomic<long>(0);
        const pid_t flood = ::fork();
        if (flood == 0) {
          ::prctl(PR_SET_PDEATHSIG, SIGKILL);
          if (::setresgid(flooder, flooder, flooder) != 0 || ::setresuid(flooder, flooder, flooder) != 0) std::_Exit(1);
          const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
          for (std::uint32_t i = 0;; ++i) {
            const sockaddr_in target = loopback(INADDR_LOOPBACK, static_cast<std::uint16_t>(1024 + i % 60000));
            ::sendto(fd, "x", 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target), sizeof target);
            sent->fetch_add(1, std::memory_order_relaxed);
          }
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return "error: no pipe";
        const pid_t connector = ::fork();
        if (connector == 0) {
          ::prctl(PR_SET_PDEATHSIG, SIGKILL);
          ::close(pipeFds[0]);
          if (::setresgid(other, other, other) != 0 || ::setresuid(other, other, other) != 0) std::_Exit(1);
          std::vector<long long> times;
          long long failed = 0;
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
          while (std::chrono::steady_clock::now() < end) {
            if (const auto took = timedConnect(INADDR_LOOPBACK, port)) {
              times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(*took).count());
            } else {
              ++failed;
            }
            std::this_thread::sleep_for(5ms);
          }
          std::sort(times.begin(), times.end());
          std::ostringstream out;
          out << "connects=" << times.size() << "\nfailed=" << failed << '\n';
          if (!times.empty()) {
            out << "median_us=" << times[times.size() / 2] << "\np99_us=" << times[times.size() * 99 / 100]
                << "\nmax_us=" << times.back() << '\n';
          }
          const std::string text = out.str();
          (void)!::write(pipeFds[1], text.data(), text.size());
          std::_Exit(0);
        }
        ::close(pipeFds[1]);
        std::string text;
        char chunk[512];
        for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
          text.append(chunk, static_cast<std::size_t>(n));
        ::waitpid(connector, nullptr, 0);
        ::kill(flood, SIGKILL);
        ::waitpid(flood, nullptr, 0);
        text += "flood_sent=" + std::to_string(sent->load()) + "\n";
        text += "drops=" + std::to_string(running.host.overflowDrops()) + "\n";
        text += "share_drops=" + std::to_string(running.host.shareDrops()) + "\n";
        running.host.stop();
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        accepting.join();
        return text;
      },
      std::chrono::seconds(seconds + 30));
}
BENCHMARK(ConnectDuringFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConnectsBeyondTheTable(benchmark::State& state) {
  const long total = environmentNumber("CORVANE_BENCH_CONNECTIONS", 100000);
  const long rate = environmentNumber("CORVANE_BENCH_RATE", 8334);
  const char* close = std::getenv("CORVANE_BENCH_CLOSE");
  const bool reset = close == nullptr || std::string(close) != "fin";
  constexpr int threads = 8;
  runInNamespace(
      state, {"connections", "per_second", "failed", "judged", "drops", "share_drops"},
      [&]() -> std::string {
        const auto [listener, port] = listenOnLoopback();
        if (listener < 0) return "error: no listener";
        std::thread accepting = acceptor(listener);
        auto delegate = std::make_shared<testing::FakeFilterHostDelegate>();
        std::atomic<long> judged{0};
        delegate->onNewFlow = [&judged](const NewFlow&) {
          judged.fetch_add(1, std::memory_order_relaxed);
          return NewFlowVerdict::allow();
        };
        NetfilterFilterHost::Settings settings;
        settings.flowCapacity = 4096;
        settings.perUidFlowCapacity = 4096;
        Host running(settings, delegate);
        if (!running.started) return "error: the host did not start";
        std::atomic<long> next{0};
        std::atomic<long> failed{0};
        const auto begun = std::chrono::steady_clock::now();
        std::vector<std::thread> connecting;
        for (int t = 0; t < threads; ++t) {
          connecting.emplace_back([&] {
            for (long i; (i = next.fetch_add(1)) < total;) {
              std::this_thread::sleep_until(begun + std::chrono::microseconds(i * 1000000 / rate));
              // Many source addresses, so that no address runs out of ports while its closed
              // connections wait in TIME_WAIT.
              const std::uint32_t source = (127u << 24) | (1u << 16) | static_cast<std::uint32_t>(1 + i % 4000);
              if (!timedConnect(source, port, reset)) failed.fetch_add(1);
            }
          });
        }
        for (std::thread& thread : connecting) thread.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        std::ostringstream out;
        out << "connections=" << total << "\nper_second=" << static_cast<long>(total / seconds)
            << "\nfailed=" << failed.load() << "\njudged=" << judged.load()
            << "\ndrops=" << running.host.overflowDrops() << "\nshare_drops=" << running.host.shareDrops() << '\n';
        running.host.stop();
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        accepting.join();
        return out.str();
      },
      std::chrono::seconds(600));
}
BENCHMARK(ConnectsBeyondTheTable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace corvane
