#pragma once
// The raw port's protocols and one direction of a raw capture as a single byte stream. Free of
// the JSON records, so that the message-row pipeline builds on its own (the fuzz targets).

#include <cstdint>
#include <vector>

namespace corvane {

enum class RawProtocol : std::uint8_t { redis, postgres, mysql, mqtt, unknown };

// One direction rebuilt from its frames; not serialised.
struct RawStream {
  struct ChunkStart {
    std::int64_t position = 0;
    std::int64_t frameIndex = 0;
    double offset = 0;
    bool operator==(const ChunkStart&) const = default;
  };

  std::vector<std::uint8_t> data;
  std::vector<ChunkStart> starts;
  // No frame was cut and the direction was never truncated.
  bool isComplete = true;
};

}  // namespace corvane
