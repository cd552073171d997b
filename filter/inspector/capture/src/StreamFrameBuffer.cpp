#include "corvane/filter/inspector/capture/StreamFrameBuffer.hpp"

namespace corvane {

void StreamFrameBuffer::append(StreamFrame frame) {
  if (frame.payload.size() > maxPayload) {
    // A fresh copy, so the cut frame does not keep the whole payload's memory.
    frame.payload = std::vector<std::uint8_t>(frame.payload.begin(), frame.payload.begin() + maxPayload);
  }
  frame.index = total_++;
  bytes_ += frame.contentSize() + frameOverhead;
  storage_.push_back(std::move(frame));
  while (kept() > maxFrames || (bytes_ > maxBytes && kept() >= 2)) {
    bytes_ -= storage_[start_].contentSize() + frameOverhead;
    // The evicted payload's memory goes now; the slot goes at the next compaction.
    storage_[start_].payload = {};
    ++start_;
    ++dropped_;
  }
  if (start_ >= maxFrames) compact();
}

void StreamFrameBuffer::compact() {
  storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
}

void StreamFrameBuffer::flush(InspectorSession& session) {
  if (start_ > 0) compact();
  session.frames = storage_;
  session.frameCount = total_;
  session.droppedFrames = dropped_ > 0 ? std::optional<std::int64_t>(dropped_) : std::nullopt;
}

}  // namespace corvane
