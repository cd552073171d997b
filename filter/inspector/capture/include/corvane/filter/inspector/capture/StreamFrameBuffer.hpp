#pragma once
// The bounded window of a stream's newest frames: at most 2000 of them and about 2 MiB, each
// payload at most 16 KiB. Every frame is numbered and every eviction counted.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane {

class StreamFrameBuffer {
 public:
  static constexpr std::size_t maxFrames = 2000;
  static constexpr std::int64_t maxBytes = 2097152;
  static constexpr std::size_t maxPayload = 16384;
  // What each frame counts beyond its content.
  static constexpr std::int64_t frameOverhead = 160;

  // Stores the frame as the newest with its index set, evicting the oldest as needed.
  void append(StreamFrame frame);
  // Writes the window into the session: its frames, frame count and dropped count.
  void flush(InspectorSession& session);

  // Counted bytes of the kept frames.
  std::int64_t bytes() const { return bytes_; }
  std::int64_t total() const { return total_; }
  std::int64_t dropped() const { return dropped_; }
  std::size_t kept() const { return storage_.size() - start_; }

 private:
  void compact();

  // Frames before `start_` are already evicted; they are removed in one step, not one by one.
  std::vector<StreamFrame> storage_;
  std::size_t start_ = 0;
  std::int64_t total_ = 0;
  std::int64_t dropped_ = 0;
  std::int64_t bytes_ = 0;
};

}  // namespace corvane
