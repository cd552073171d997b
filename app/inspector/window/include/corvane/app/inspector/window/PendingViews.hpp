#pragma once
// The line a frame shows in place of a view that is not built yet, as the main window's unbuilt
// sections do.

#include <string_view>

namespace corvane {

inline constexpr std::string_view pendingViewLine = "Nothing to show here yet.";

}  // namespace corvane
