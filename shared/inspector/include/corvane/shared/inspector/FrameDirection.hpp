#pragma once
// Which side of a connection a captured frame came from. Kept apart from the frame record so
// that code built without the JSON records (the fuzz targets) can name it.

#include <cstdint>

namespace corvane {

enum class FrameDirection : std::uint8_t { sent, received };

}  // namespace corvane
