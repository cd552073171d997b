#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"

#include <algorithm>
#include <random>

namespace corvane {
namespace {

// The session without captured bytes: bodies keep their size and type, the frame list goes and a
// raw capture keeps its counters. Built field by field so the bytes are never copied at all.
InspectorSession withoutBodies(const InspectorSession& s) {
  InspectorSession c;
  c.id = s.id;
  c.sequence = s.sequence;
  c.started = s.started;
  c.app = s.app;
  c.pid = s.pid;
  c.remote = s.remote;
  c.serverName = s.serverName;
  c.proto = s.proto;
  c.disposition = s.disposition;
  c.phase = s.phase;
  if (s.request) {
    c.request = HTTPRequestRecord{s.request->method, s.request->path, s.request->httpVersion, s.request->headers,
                                  CapturedBody{s.request->body.size, s.request->body.contentType, {}}};
  }
  if (s.response) {
    c.response = HTTPResponseRecord{s.response->status, s.response->reason, s.response->headers,
                                    CapturedBody{s.response->body.size, s.response->body.contentType, {}}};
  }
  c.grpc = s.grpc;
  c.timing = s.timing;
  c.bytesSent = s.bytesSent;
  c.bytesReceived = s.bytesReceived;
  c.frameCount = s.frameCount;
  c.flags = s.flags;
  c.connectionID = s.connectionID;
  c.failure = s.failure;
  c.scheme = s.scheme;
  c.droppedFrames = s.droppedFrames;
  c.streamNote = s.streamNote;
  if (s.raw) {
    c.raw = RawCapture{{},
                       s.raw->capturedSent,
                       s.raw->capturedReceived,
                       s.raw->truncatedSent,
                       s.raw->truncatedReceived,
                       s.raw->detected};
  }
  return c;
}

}  // namespace

InspectorSessionLog::InspectorSessionLog(std::int64_t capacity, std::int64_t byteBudget, std::int64_t memoryBudget,
                                         std::int64_t epoch)
    : capacity_(capacity),
      byteBudget_(byteBudget),
      memoryBudget_(memoryBudget),
      epoch_(std::clamp<std::int64_t>(epoch, 0, maximumEpoch)) {}

std::int64_t InspectorSessionLog::freshEpoch() {
  std::random_device source;
  std::uniform_int_distribution<std::int64_t> pick(1, maximumEpoch);
  return pick(source);
}

std::int64_t InspectorSessionLog::bodySize(const InspectorSession& session) {
  std::int64_t total = 0;
  if (session.request) total += static_cast<std::int64_t>(session.request->body.data.size());
  if (session.response) total += static_cast<std::int64_t>(session.response->body.data.size());
  if (session.frames) {
    for (const StreamFrame& frame : *session.frames) total += frame.contentSize();
  }
  if (session.raw) total += session.raw->capturedSent + session.raw->capturedReceived;
  return total;
}

InspectorSession InspectorSessionLog::record(const InspectorSession& session) {
  InspectorSession stored = place(InspectorSession(session));
  trim();
  return stored;
}

void InspectorSessionLog::store(InspectorSession&& session) {
  place(std::move(session));
  trim();
}

const InspectorSession& InspectorSessionLog::place(InspectorSession&& session) {
  // The session is moved once, into its entry: a session is a large record, and a relay stores a
  // few per request.
  const auto found = stored_.find(session.id);
  Stored* entry = nullptr;
  if (found != stored_.end()) {
    entry = &found->second;
    bodyBytes_ -= entry->body;
    retained_ -= entry->retained;
    const std::int64_t sequence = entry->session.sequence;
    entry->session = std::move(session);
    entry->session.sequence = sequence;
  } else {
    const Uuid id = session.id;
    entry = &stored_.try_emplace(id, std::move(session), 0, 0, 0).first->second;
    entry->session.sequence = nextSequence_++;
    order_.push_back(id);
  }
  entry->revision = ++revision_;
  entry->body = bodySize(entry->session);
  entry->retained = entry->session.retainedSize();
  bodyBytes_ += entry->body;
  retained_ += entry->retained;
  return entry->session;
}

void InspectorSessionLog::trim() {
  auto kept = [&] { return static_cast<std::int64_t>(order_.size() - orderStart_); };
  std::int64_t count = kept();
  while (count > capacity_ || (count >= 2 && (bodyBytes_ > byteBudget_ || retained_ > memoryBudget_))) {
    const Uuid victim = order_[orderStart_++];
    if (const auto found = stored_.find(victim); found != stored_.end()) {
      bodyBytes_ -= found->second.body;
      retained_ -= found->second.retained;
      evictedRevision_ = std::max(evictedRevision_, found->second.revision);
      stored_.erase(found);
    }
    count = kept();
  }
  // Skipping the front keeps eviction constant-time; compact once the skipped part is half.
  if (orderStart_ >= 1 && orderStart_ >= order_.size() / 2) {
    order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(orderStart_));
    orderStart_ = 0;
  }
}

InspectorSessionBatch InspectorSessionLog::batch(std::int64_t afterCursor, std::int64_t limit, bool bodies) const {
  // A client that kept its cursor across a restart of the filter would otherwise wait, silently,
  // until the new log's revisions passed its cursor, or be served from the middle once they had,
  // and skip every session recorded until then.
  if (afterCursor > 0 && epochOf(afterCursor) != epoch_) return InspectorSessionBatch{{}, 0, true};
  const std::int64_t after = afterCursor > 0 ? revisionOf(afterCursor) : afterCursor;
  if (after > revision_) return InspectorSessionBatch{{}, 0, true};

  std::vector<const Stored*> changed;
  for (const auto& [id, entry] : stored_) {
    if (entry.revision > after) changed.push_back(&entry);
  }
  std::sort(changed.begin(), changed.end(), [](const Stored* a, const Stored* b) { return a->revision < b->revision; });
  const std::size_t keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
  if (changed.size() > keep) changed.resize(keep);

  InspectorSessionBatch batch;
  batch.sessions.reserve(changed.size());
  for (const Stored* entry : changed) {
    batch.sessions.push_back(bodies ? entry->session : withoutBodies(entry->session));
  }
  batch.cursor = cursor(epoch_, changed.empty() ? std::max(after, revision_) : changed.back()->revision);
  batch.missed = after < evictedRevision_;
  return batch;
}

const InspectorSessionLog::Stored* InspectorSessionLog::find(const Uuid& id) const {
  const auto found = stored_.find(id);
  return found == stored_.end() ? nullptr : &found->second;
}

}  // namespace corvane
