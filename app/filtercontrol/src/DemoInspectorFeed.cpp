#include "corvane/app/filtercontrol/DemoInspectorFeed.hpp"

#include <utility>

namespace corvane {

DemoInspectorFeed::DemoInspectorFeed(SchedulerPtr mainThread, CAStatus caStatus)
    : mainThread_(std::move(mainThread)), caStatus_(std::move(caStatus)) {}

void DemoInspectorFeed::fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) {
  if (!done) return;
  if (!mainThread_) {
    done(std::nullopt);
    return;
  }
  mainThread_->post(
      [log = log_, cursor, limit, bodies, done = std::move(done)] { done(log->batch(cursor, limit, bodies)); });
}

void DemoInspectorFeed::inspectorCA(const std::string& command, CADone done) {
  if (!done) return;
  if (!mainThread_ || (command != "status" && command != "create")) {
    if (mainThread_) {
      mainThread_->post([done = std::move(done)] { done(std::nullopt); });
    } else {
      done(std::nullopt);
    }
    return;
  }
  mainThread_->post([status = caStatus_, done = std::move(done)] { done(status); });
}

}  // namespace corvane
