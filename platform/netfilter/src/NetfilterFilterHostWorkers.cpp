// The worker pool: each uid's flows wait on lanes of their own, each flow's tasks run in order on
// its lane; new flows and timer work count against a lane's capacity.

#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include <array>

#include "NetfilterFilterHostParts.hpp"

namespace corvane {

using netfilterhost::deferredTasks;
using netfilterhost::workerLabel;

bool NetfilterFilterHost::post(const Flow& flow, std::function<void()> task, bool bounded, bool wake) {
  Pool& pool = *pool_;
  bool notify = wake;
  {
    std::lock_guard lock(pool.mutex);
    Pool::Lanes& lanes = pool.byUID[Pool::keyOf(flow.uid)];
    if (lanes.lanes.empty()) lanes.lanes.resize(pool.threads.size());
    Lane& lane = lanes.lanes[flow.worker % lanes.lanes.size()];
    if (bounded && lane.boundedTasks >= settings_.workerQueueCapacity) {
      if (lanes.empty()) pool.byUID.erase(Pool::keyOf(flow.uid));
      return false;
    }
    if (bounded) ++lane.boundedTasks;
    lane.tasks.push_back(Task{bounded, std::move(task)});
    if (!wake) notify = lane.tasks.size() >= deferredTasks;
    if (notify) lane.due = true;
  }
  if (notify) pool.wake.notify_one();
  return true;
}

void NetfilterFilterHost::wakeWorkers() {
  Pool& pool = *pool_;
  std::lock_guard lock(pool.mutex);
  for (auto& [key, lanes] : pool.byUID) {
    for (Lane& lane : lanes.lanes) lane.due = lane.due || !lane.tasks.empty();
  }
  if (!pool.byUID.empty()) pool.wake.notify_all();
}

void NetfilterFilterHost::waitUntilIdle() {
  Pool& pool = *pool_;
  std::unique_lock lock(pool.mutex);
  // Tasks that could wait are due now, and so are those that come while this waits.
  ++pool.draining;
  if (!pool.byUID.empty()) pool.wake.notify_all();
  pool.idle.wait(lock, [&] { return pool.byUID.empty(); });
  --pool.draining;
}

NetfilterFilterHost::Lane* NetfilterFilterHost::pick() {
  Pool& pool = *pool_;
  const std::size_t threads = pool.threads.size();
  if (pool.running >= threads) return nullptr;
  const std::size_t free = threads - pool.running;
  // Root, and the owner when it is another.
  std::array<Pool::Key, 2> kept{0, 0};
  std::size_t keptCount = 1;
  if (settings_.owner) {
    if (const std::optional<std::uint32_t> owner = settings_.owner(); owner && *owner != 0) kept[keptCount++] = *owner;
  }
  const auto runningOf = [&](Pool::Key key) {
    const auto found = pool.byUID.find(key);
    return found == pool.byUID.end() ? std::size_t{0} : found->second.running;
  };
  // Uids in turn, starting after the one served last.
  auto start = pool.byUID.upper_bound(pool.lastServed);
  for (std::size_t seen = 0; seen < pool.byUID.size(); ++seen, ++start) {
    if (start == pool.byUID.end()) start = pool.byUID.begin();
    auto& [key, lanes] = *start;
    // A thread stays free for each of root and the owner that has none running (never more than
    // all but one: a single thread serves everyone).
    std::size_t keep = 0;
    for (std::size_t i = 0; i < keptCount; ++i) {
      if (kept[i] != key && runningOf(kept[i]) == 0) ++keep;
    }
    keep = std::min(keep, threads - 1);
    if (free - 1 < keep) continue;
    for (std::size_t offset = 0; offset < lanes.lanes.size(); ++offset) {
      Lane& lane = lanes.lanes[(lanes.nextLane + offset) % lanes.lanes.size()];
      if (lane.running || lane.tasks.empty() || (!lane.due && pool.draining == 0)) continue;
      lanes.nextLane = (lanes.nextLane + offset + 1) % lanes.lanes.size();
      pool.lastServed = key;
      return &lane;
    }
  }
  return nullptr;
}

void NetfilterFilterHost::run() {
  Pool& pool = *pool_;
  std::unique_lock lock(pool.mutex);
  while (true) {
    Lane* lane = nullptr;
    pool.wake.wait(lock, [&] { return pool.quit || (lane = pick()) != nullptr; });
    if (pool.quit) return;
    const Pool::Key key = pool.lastServed;
    std::function<void()> task = std::move(lane->tasks.front().run);
    if (lane->tasks.front().bounded) --lane->boundedTasks;
    lane->tasks.pop_front();
    lane->running = true;
    ++pool.byUID[key].running;
    ++pool.running;
    lock.unlock();
    runTask(workerLabel, task);
    task = nullptr;
    lock.lock();
    // The lane's address holds while it runs: its uid's lanes stay until they are empty.
    lane->running = false;
    if (lane->tasks.empty()) lane->due = false;
    --pool.running;
    auto found = pool.byUID.find(key);
    --found->second.running;
    if (found->second.empty()) pool.byUID.erase(found);
    if (pool.byUID.empty()) {
      pool.idle.notify_all();
    } else {
      // A task held back while every thread was taken, or while this lane ran, may run now.
      pool.wake.notify_all();
    }
  }
}

}  // namespace corvane
