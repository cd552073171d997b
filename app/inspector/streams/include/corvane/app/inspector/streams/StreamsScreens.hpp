#pragma once
// The Streams tab's screens for the screenshot command, light and dark, from demo streams: a
// WebSocket chat, an AI answer over server-sent events with a frame opened, that answer's joined
// text, and the empty tab ("inspector-window-streams-websocket-light", ...).

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

// The demo streams, with their frames: a chat over a WebSocket and an AI model's streamed answer.
InspectorSession demoWebSocketStream();
InspectorSession demoAnswerStream();

void registerStreamsScreens(ScreenRegistry& registry);

}  // namespace corvane
