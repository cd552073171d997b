#pragma once
// The colour roles a view model hands its view; the palette turns them into colours for the
// current appearance.

#include <cstdint>

namespace corvane {

enum class Tone : std::uint8_t { primary, secondary, tertiary, accent, amber, red, white };

}  // namespace corvane
