#pragma once
// The "Open Inspector" command: its menu text and its shortcut (Ctrl for Command, Alt for Option),
// the same in the application's menu, the Inspector window and the tray panel's row.

#include <string_view>

namespace corvane {

inline constexpr std::string_view openInspectorTitle = "Open Inspector";
inline constexpr std::string_view openInspectorShortcut = "Ctrl+Alt+I";
inline constexpr std::string_view openInspectorHelp = "Open Inspector (Ctrl Alt I)";
inline constexpr std::string_view inspectorWindowTitle = "Corvane Inspector";
// The window's size when it first opens, and the least it can be made.
inline constexpr int inspectorWindowWidth = 1280;
inline constexpr int inspectorWindowHeight = 820;
inline constexpr int inspectorWindowMinimumWidth = 900;
inline constexpr int inspectorWindowMinimumHeight = 560;

}  // namespace corvane
