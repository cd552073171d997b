#pragma once
// What the store's send worker and flow-run worker share: the thread with the flag it sets when
// done, so its owner joins finished workers on the main thread before starting another, and the
// wait for a keyring answer that gives up when cancelled.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/app/inspector/composer/ComposerTransport.hpp"

namespace corvane {

struct ComposerWorker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// Joins and drops the workers that are done; main thread.
inline void joinFinishedWorkers(std::vector<ComposerWorker>& workers) {
  std::erase_if(workers, [](ComposerWorker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
}

// The keyring's answer a worker waits for; none when its send or run is cancelled first.
inline std::optional<std::string> awaitSecret(const std::shared_future<std::string>& answer,
                                              const ComposerCancel& cancel) {
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (cancel.isCancelled()) return std::nullopt;
  }
  return answer.get();
}

}  // namespace corvane
