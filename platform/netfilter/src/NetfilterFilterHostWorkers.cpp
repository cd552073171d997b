// The worker pool: each flow's tasks run in order on its worker; new flows and timer work
// count against a worker's queue capacity.

#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include "NetfilterFilterHostParts.hpp"

namespace corvane {

using netfilterhost::deferredTasks;
using netfilterhost::workerLabel;

bool NetfilterFilterHost::post(const Flow& flow, std::function<void()> task, bool bounded, bool wake) {
  Worker& worker = *workers_[flow.worker];
  bool notify = wake;
  {
    std::lock_guard lock(worker.mutex);
    if (bounded && worker.boundedTasks >= settings_.workerQueueCapacity) return false;
    if (bounded) ++worker.boundedTasks;
    worker.tasks.push_back(Task{bounded, std::move(task)});
    if (!wake) notify = worker.tasks.size() >= deferredTasks;
  }
  if (notify) worker.wake.notify_one();
  return true;
}

void NetfilterFilterHost::wakeWorkers() {
  for (const std::unique_ptr<Worker>& worker : workers_) {
    std::lock_guard lock(worker->mutex);
    if (!worker->tasks.empty()) worker->wake.notify_one();
  }
}

void NetfilterFilterHost::waitUntilIdle() {
  while (true) {
    bool waited = false;
    for (const std::unique_ptr<Worker>& worker : workers_) {
      std::unique_lock lock(worker->mutex);
      if (worker->tasks.empty() && !worker->busy) continue;
      waited = true;
      // Tasks that could wait are due now.
      worker->wake.notify_one();
      worker->idle.wait(lock, [&] { return worker->tasks.empty() && !worker->busy; });
    }
    if (!waited) return;
  }
}

void NetfilterFilterHost::run(Worker& worker) {
  std::unique_lock lock(worker.mutex);
  while (true) {
    worker.wake.wait(lock, [&] { return worker.quit || !worker.tasks.empty(); });
    if (worker.quit) return;
    std::function<void()> task = std::move(worker.tasks.front().run);
    if (worker.tasks.front().bounded) --worker.boundedTasks;
    worker.tasks.pop_front();
    worker.busy = true;
    lock.unlock();
    runTask(workerLabel, task);
    task = nullptr;
    lock.lock();
    worker.busy = false;
    if (worker.tasks.empty()) worker.idle.notify_all();
  }
}

}  // namespace corvane
