#pragma once
// The one name a program goes by in every view: its desktop entry's Name (from the index the
// caller was handed), else the file name its path gives, as the Apps section and
// Connections name it (displayNameFromPath), its hidden characters escaped either way. Traffic reports and the stored
// histories carry the filter's name for a program, which is its executable's file name: that name stands only where
// they give no path. Any thread.

#include <string>
#include <string_view>

namespace corvane {

class DesktopEntryIndex;

// `path`: the executable's absolute path (anything else counts as none); `reported`: the name a
// report or a stored file gave, used when there is no path (and `path`'s text when it is empty);
// `entries`: the desktop's program entries, none for the path's text alone.
std::string programName(std::string_view path, std::string_view reported, const DesktopEntryIndex* entries);

// The same for a key that traffic and budgets add bytes up under: a path key names by its path,
// any other (a signing identifier) by the name reported with it.
std::string programNameForKey(std::string_view key, std::string_view reported, const DesktopEntryIndex* entries);

}  // namespace corvane
