#pragma once
// The desktop the screenshot command shows: desktop entries and icons for the demo's graphical
// programs (Firefox, Thunderbird, Spotify, ...), written into a folder of the run's own, so that
// the pictures show named programs with icons on every machine, whatever it has installed. The
// command-line programs of the demo (curl, ssh, apt) have no entry, as on a real desktop.
// The paths are those of the demo catalogue (app/filtercontrol/src/DemoCatalogue.cpp).

#include <filesystem>
#include <optional>

#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {

// Writes share/applications/*.desktop and share/icons/hicolor/256x256/apps/*.png under `folder`;
// the index settings that read them (no PATH, no dpkg); none when the folder cannot be written.
std::optional<DesktopEntryIndex::Settings> writeDemoDesktop(const std::filesystem::path& folder);

}  // namespace corvane
