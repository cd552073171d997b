#include "corvane/app/filtercontrol/FilterInspectorSessionFeed.hpp"

#include <QThreadPool>
#include <memory>

namespace corvane {

FilterInspectorSessionFeed::FilterInspectorSessionFeed(FilterInspectorLink* link, SchedulerPtr mainThread,
                                                       QObject* parent)
    : QObject(parent), link_(link), mainThread_(std::move(mainThread)) {}

std::optional<InspectorSessionBatch> FilterInspectorSessionFeed::decoded(const json::Value& reply) {
  json::Result<InspectorSessionBatch> batch = json::from<InspectorSessionBatch>(reply);
  if (!batch) return std::nullopt;
  return std::move(*batch);
}

void FilterInspectorSessionFeed::fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) {
  if (!link_ || !mainThread_) {
    if (done) done(std::nullopt);
    return;
  }
  auto shared = std::make_shared<Done>(std::move(done));
  link_->fetchInspectorSessions(
      cursor, limit, bodies,
      [shared, mainThread = mainThread_](std::optional<json::Value> reply) {
        if (!reply) {
          if (*shared) (*shared)(std::nullopt);
          return;
        }
        auto value = std::make_shared<json::Value>(std::move(*reply));
        QThreadPool::globalInstance()->start([shared, value, mainThread] {
          auto batch = std::make_shared<std::optional<InspectorSessionBatch>>(decoded(*value));
          mainThread->post([shared, batch] {
            if (*shared) (*shared)(std::move(*batch));
          });
        });
      },
      InspectorSessionFeed::replyTimeout);
}

void FilterInspectorSessionFeed::inspectorCA(const std::string& command, CADone done) {
  if (!link_) {
    if (done) done(std::nullopt);
    return;
  }
  link_->inspectorCA(
      command,
      [done = std::move(done)](std::optional<json::Value> reply) {
        if (!done) return;
        if (!reply) {
          done(std::nullopt);
          return;
        }
        json::Result<CAStatus> status = json::from<CAStatus>(*reply);
        done(status ? std::optional<CAStatus>(std::move(*status)) : std::nullopt);
      },
      InspectorSessionFeed::caTimeout);
}

}  // namespace corvane
