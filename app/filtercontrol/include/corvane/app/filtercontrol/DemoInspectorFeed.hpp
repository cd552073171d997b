#pragma once
// Demo mode's Inspector: a session log of the application's own, filled by the demo engine as it
// runs and read through the same interface as the filter's, with a root authority that is ready.
// Main thread only.

#include <memory>
#include <string>

#include "corvane/app/inspector/data/InspectorSessionFeed.hpp"
#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class DemoInspectorFeed final : public InspectorSessionFeed {
 public:
  // `caStatus`: what "status" and "create" answer.
  DemoInspectorFeed(SchedulerPtr mainThread, CAStatus caStatus);

  // Answered from the log on a later turn of the main thread, as a reply of the filter would be.
  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override;
  void inspectorCA(const std::string& command, CADone done) override;

  InspectorSessionLog& log() { return *log_; }
  const CAStatus& caStatus() const { return caStatus_; }

 private:
  SchedulerPtr mainThread_;
  CAStatus caStatus_;
  // Shared with the replies under way, so one that lands after the feed is gone reads a live log.
  std::shared_ptr<InspectorSessionLog> log_ = std::make_shared<InspectorSessionLog>();
};

}  // namespace corvane
