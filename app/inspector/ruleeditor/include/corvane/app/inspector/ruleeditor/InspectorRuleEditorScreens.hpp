#pragma once
// The rule editor's screens for the screenshot command, light and dark: the editor of each kind
// with realistic content, and one with a problem in its footer ("inspector-rules-editor-breakpoint-
// light", ..., "inspector-rules-editor-problem-dark").

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerInspectorRuleEditorScreens(ScreenRegistry& registry);

}  // namespace corvane
