// Events per second that reach a client over the IPC socket while another client, connected to
// the same server at the same time, never reads. The stuck client's sends are dropped at its
// queue's limit; the reading client's are retried when its queue is full, so every event counted
// was delivered.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace {

using namespace corvane;

// A flow event of a typical size.
json::Value flowEvent(int n) {
  return json::Value{
      {"event", "flowEvent:"},
      {"args", json::Value::array({{{"id", "5D0C5C8E-6E3B-4E8D-9B1A-" + std::to_string(100000000000 + n)},
                                    {"date", 736000000.5 + n},
                                    {"appPath", "/usr/lib/firefox-esr/firefox-esr"},
                                    {"signingIdentifier", "deb.firefox-esr.firefox-esr"},
                                    {"remoteHost", "incoming.telemetry.mozilla.org"},
                                    {"remoteAddress", "34.120.208.123"},
                                    {"remotePort", 443},
                                    {"protocol", 6},
                                    {"direction", "outbound"},
                                    {"verdict", "allow"},
                                    {"reason", "rule"}}})}};
}

class Setup {
 public:
  Setup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const auto socket = folder_ / "bench.sock";
    auto listener = IpcListener::listenAt(serverLoop_, socket, [this](IpcConnectionPtr connection) {
      connection->start({});
      std::lock_guard lock(mutex_);
      accepted_.push_back(std::move(connection));
    });
    if (!listener) throw std::runtime_error(listener.error().message);
    listener_ = std::move(*listener);

    stuck_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(stuck_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("connect failed");
    }
    waitForAccepted(1);

    IpcClient client(clientLoop_, IpcPeerPolicy{{::geteuid()}, {}, false});
    auto good = client.connectAt(socket);
    if (!good) throw std::runtime_error(good.error().message);
    good_ = std::move(*good);
    good_->start({[this](IpcMessage) { received.fetch_add(1, std::memory_order_relaxed); }, {}});
    waitForAccepted(2);
  }

  ~Setup() {
    good_->close();
    ::close(stuck_);
    listener_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  IpcConnectionPtr toStuck() { return accepted_.at(0); }
  IpcConnectionPtr toGood() { return accepted_.at(1); }

  std::atomic<std::uint64_t> received{0};

 private:
  void waitForAccepted(std::size_t count) {
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (accepted_.size() >= count) return;
      }
      std::this_thread::yield();
    }
  }

  std::filesystem::path folder_;
  IpcLoop serverLoop_{"bench.server"};
  IpcLoop clientLoop_{"bench.client"};
  std::unique_ptr<IpcListener> listener_;
  std::mutex mutex_;
  std::vector<IpcConnectionPtr> accepted_;
  int stuck_ = -1;
  IpcConnectionPtr good_;
};

constexpr int batch = 10000;

// Sends one batch to both clients and waits until the reading one has all of it.
template <class Send>
void deliverBatch(Setup& setup, std::uint64_t& dropped, Send send) {
  const std::uint64_t target = setup.received.load() + batch;
  IpcConnectionPtr stuck = setup.toStuck();
  IpcConnectionPtr good = setup.toGood();
  for (int n = 0; n < batch; ++n) {
    if (send(*stuck, n) == IpcSendStatus::queueFull) ++dropped;
    while (send(*good, n) == IpcSendStatus::queueFull) std::this_thread::yield();
  }
  while (setup.received.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

// One encoding per event, shared by every client: how the server broadcasts.
void eventsEncodedOnce(benchmark::State& state) {
  Setup setup;
  std::vector<IpcFrameBytes> frames;
  for (int n = 0; n < 64; ++n) frames.push_back(*encodeIpcFrame(flowEvent(n)));
  std::uint64_t dropped = 0;
  for (auto _ : state) {
    deliverBatch(setup, dropped, [&](IpcConnection& connection, int n) { return connection.send(frames[n % 64]); });
  }
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["stuckDropped"] = static_cast<double>(dropped);
}
BENCHMARK(eventsEncodedOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each send encodes its JSON again, as a single-client send does.
void eventsEncodedPerSend(benchmark::State& state) {
  Setup setup;
  const json::Value event = flowEvent(1);
  std::uint64_t dropped = 0;
  for (auto _ : state) {
    deliverBatch(setup, dropped, [&](IpcConnection& connection, int) { return connection.send(event); });
  }
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["stuckDropped"] = static_cast<double>(dropped);
}
BENCHMARK(eventsEncodedPerSend)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
