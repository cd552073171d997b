#pragma once
// The floor the Inspector's kept-alive figures are read beside: a relay that only copies bytes.

#include "InspectorLabServers.hpp"

namespace corvane::inspectorlab {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ThreadInNamespace;

// The relay loops the filter runs (and the floor copies on): the filter's own choice, or the
// count CORVANE_INSPECTOR_RELAY_LOOPS names, which the filter is then given too.
inline std::size_t relayLoopCount() {
  if (const char* count = std::getenv("CORVANE_INSPECTOR_RELAY_LOOPS"); count && *count != '\0') {
    if (const std::optional<std::size_t> chosen = RelayLoops::countFrom(count)) return *chosen;
  }
  return RelayLoops::defaultCount();
}

// The floor: the least a transparent proxy of as many event-loop threads as the filter's relay
// loops costs on this path. A plain nft redirect of one more port (floorTLS) in the client
// namespace to a listener of this benchmark, whose threads only copy bytes between the program and
// the direct TLS port (no TLS of their own, no parsing, no records); the first thread also accepts
// and hands each connection to the threads in turn. Their CPU time is kept for the per-request
// figure.
inline constexpr std::uint16_t floorTLS = 9443;

class FloorRelay {
 public:
  FloorRelay(const std::string& ns, std::size_t threads) {
    listener_ = testing::insideNamespace(ns, [&] {
                  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
                  sockaddr_in bound{};
                  bound.sin_family = AF_INET;
                  ::inet_pton(AF_INET, "127.0.0.1", &bound.sin_addr);
                  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
                      ::listen(fd.get(), 1024) != 0) {
                    return FileDescriptor();
                  }
                  return fd;
                }).value_or(FileDescriptor());
    if (!listener_) return;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    const std::string table =
        "table inet corvane_bench_floor {\n  chain output {\n    type nat hook output priority -100;\n"
        "    tcp dport " +
        std::to_string(floorTLS) + " redirect to :" + std::to_string(ntohs(local.sin_port)) + "\n  }\n}\n";
    const fs::path file = fs::temp_directory_path() / ("corvane-bench-floor-" + std::to_string(::getpid()) + ".nft");
    std::ofstream(file) << table;
    const bool installed =
        testing::commandOutput("ip netns exec " + ns + " nft -f " + file.string() + " && echo ok") == "ok\n";
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!installed) return;
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      stopRead_ = FileDescriptor(ends[0]);
      stopWrite_ = FileDescriptor(ends[1]);
    }
    ns_ = ns;
    for (std::size_t index = 0; index < std::max<std::size_t>(threads, 1); ++index) {
      auto worker = std::make_unique<Worker>();
      worker->epoll = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
      watch(*worker, stopRead_.get());
      if (index == 0) watch(*worker, listener_.get());
      workers_.push_back(std::move(worker));
    }
    for (auto& worker : workers_) worker->thread = std::thread([this, &worker = *worker] { run(worker); });
  }
  ~FloorRelay() {
    // The stop pipe stays readable, so every thread sees it.
    if (stopWrite_) (void)!::write(stopWrite_.get(), "x", 1);
    for (auto& worker : workers_) {
      if (worker->thread.joinable()) worker->thread.join();
      for (const auto& [fd, peer] : worker->peers) ::close(fd);
    }
  }

  bool ok() const { return !workers_.empty() && workers_.front()->thread.joinable(); }
  // The relay threads' CPU time so far, in nanoseconds.
  std::uint64_t cpuTime() const {
    std::uint64_t total = 0;
    for (const auto& worker : workers_) total += worker->cpu.load();
    return total;
  }

 private:
  struct Worker {
    FileDescriptor epoll;
    // Both ends of each pair this thread copies; written by the accepting thread as it hands one on.
    std::mutex mutex;
    std::map<int, int> peers;
    std::atomic<std::uint64_t> cpu{0};
    std::thread thread;
  };

  static void watch(Worker& worker, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(worker.epoll.get(), EPOLL_CTL_ADD, fd, &event);
  }

  static void closePair(Worker& worker, int fd) {
    std::lock_guard lock(worker.mutex);
    const auto found = worker.peers.find(fd);
    if (found == worker.peers.end()) return;
    const int peer = found->second;
    ::close(fd);
    ::close(peer);
    worker.peers.erase(fd);
    worker.peers.erase(peer);
  }

  void accept() {
    const int program = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (program < 0) return;
    const auto original = originalDestination(program);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(directTLS);
    if (original) ::inet_pton(AF_INET, original->address.c_str(), &to.sin_addr);
    if (!original || ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(program);
      ::close(server);
      return;
    }
    noDelay(program);
    noDelay(server);
    Worker& worker = *workers_[next_++ % workers_.size()];
    {
      std::lock_guard lock(worker.mutex);
      worker.peers[program] = server;
      worker.peers[server] = program;
    }
    watch(worker, program);
    watch(worker, server);
  }

  void run(Worker& worker) {
    ThreadInNamespace inside(ns_);
    std::vector<char> buffer(65536);
    epoll_event events[64];
    for (;;) {
      const int ready = ::epoll_wait(worker.epoll.get(), events, 64, -1);
      for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == stopRead_.get()) return;
        if (fd == listener_.get()) {
          accept();
          continue;
        }
        int peer = -1;
        {
          std::lock_guard lock(worker.mutex);
          const auto found = worker.peers.find(fd);
          if (found == worker.peers.end()) continue;
          peer = found->second;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0 || ::send(peer, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
          closePair(worker, fd);
      }
      timespec spent{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
      worker.cpu =
          static_cast<std::uint64_t>(spent.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(spent.tv_nsec);
    }
  }

  std::string ns_;
  FileDescriptor listener_, stopRead_, stopWrite_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // Touched by the accepting thread only.
  std::size_t next_ = 0;
};

}  // namespace corvane::inspectorlab
