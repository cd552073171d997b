#pragma once
// The widget's snapshot file, traffic.json, as the application (its writer) and the widget (its
// reader) both find and read it, so the two always meet at the same file. It lives in the
// application's group folder ($XDG_DATA_HOME/corvane/group), else in this user's private folder:
// never under a fixed name in a shared folder, where another user could plant a snapshot first.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

// The largest snapshot file read; a real one, with its few programs, is well under 4 KiB.
inline constexpr std::size_t widgetFileLimit = std::size_t{1} << 20;

// The folder of the application's traffic files (the widget's snapshot and the history): the group
// folder, else the private folder (made 0700 when missing); none when neither can be had.
std::optional<std::filesystem::path> trafficGroupFolder();

// "traffic.json" in trafficGroupFolder(). It makes no file and checks nothing of it.
std::optional<std::filesystem::path> widgetFileURL();

// The lock the widget holds for as long as it runs, which tells the application that the widget is
// placed: "widget.lock" in $XDG_RUNTIME_DIR/corvane (made 0700, refused when unsafe), else in the
// group folder. None when neither folder can be had.
std::optional<std::filesystem::path> widgetLockFile();

// The snapshot stored in `file`, when it is a regular file of this user's (not a symbolic link, not
// writable by others) of at most widgetFileLimit bytes that decodes as one; the empty snapshot for
// anything else (missing, unreadable, planted, oversized, damaged).
TrafficSnapshot readWidgetSnapshot(const std::filesystem::path& file);

}  // namespace corvane
