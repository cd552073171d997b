#pragma once
// The request editor for the screenshot command, light and dark, over a store of its own in a
// temporary folder: each tab, each body and authentication kind, a WebSocket and a gRPC request
// ("composer-editor-params-light", "composer-editor-body-json-dark", ...).

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerComposerEditorScreens(ScreenRegistry& registry);

}  // namespace corvane
