#include "corvane/app/inspector/streams/MemorySessionLog.hpp"

#include "corvane/app/inspector/data/InspectorStore.hpp"

namespace corvane {

void MemorySessionLog::put(InspectorSession session) {
  if (const auto found = places_.find(session.id); found != places_.end()) byPlace_.erase(found->second);
  places_[session.id] = ++last_;
  byPlace_.emplace(last_, std::move(session));
}

void MemorySessionLog::fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) {
  if (bodies) ++detailFetches_;
  InspectorSessionBatch batch;
  batch.cursor = cursor;
  for (auto it = byPlace_.upper_bound(cursor);
       it != byPlace_.end() && static_cast<std::int64_t>(batch.sessions.size()) < limit; ++it) {
    batch.sessions.push_back(bodies ? it->second : InspectorStore::tableForm(it->second));
    batch.cursor = it->first;
  }
  if (done) done(std::move(batch));
}

}  // namespace corvane
