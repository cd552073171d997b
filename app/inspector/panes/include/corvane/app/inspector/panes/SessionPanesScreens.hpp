#pragma once
// The session detail's panes for the screenshot command, light and dark, over demo exchanges: a
// gzip JSON exchange over HTTPS (headers, body, query, raw, timing), a form POST, a 404 and an image
// ("inspector-window-detail-json-body-light", ...).

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerSessionPanesScreens(ScreenRegistry& registry);

}  // namespace corvane
