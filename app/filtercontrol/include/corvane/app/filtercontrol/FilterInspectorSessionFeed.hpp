#pragma once
// The Inspector analysis's way to the filter's session log: fetches over the Inspector link,
// whose time-out and connection check answer no batch, and decodes each reply on the thread pool,
// since pulls carry bodies of up to several megabytes. Main thread only.

#include <QObject>
#include <QPointer>

#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/inspector/data/InspectorSessionFeed.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class FilterInspectorSessionFeed final : public QObject, public InspectorSessionFeed {
  Q_OBJECT

 public:
  // Holds the link weakly: without it every fetch answers no batch at once. Decoded batches come
  // back through `mainThread`, the scheduler the filter client hands its replies over with.
  FilterInspectorSessionFeed(FilterInspectorLink* link, SchedulerPtr mainThread, QObject* parent = nullptr);

  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override;
  // The status is small: it is decoded where the reply lands.
  void inspectorCA(const std::string& command, CADone done) override;

  // A reply of the filter as a batch, none when it does not decode. Any thread.
  static std::optional<InspectorSessionBatch> decoded(const json::Value& reply);

 private:
  QPointer<FilterInspectorLink> link_;
  SchedulerPtr mainThread_;
};

}  // namespace corvane
