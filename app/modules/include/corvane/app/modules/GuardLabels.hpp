#pragma once
// What the application adds to the guard's launch records: the desktop entry that stands for a
// launched program and the name it is shown under. Only a root-owned desktop entry
// (DesktopEntryIndex) stands for an executable, whether it is the outer program or a helper
// inside it; no folder name makes one. Names come escaped for display, as
// everywhere a program is named. `entries` is the index the composition root built; null: the
// paths alone decide. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

// The desktop entry file standing for the executable (desktopEntryPath); none without one.
std::optional<std::string> guardDesktopEntryPath(const ExecInfo& exec, const DesktopEntryIndex* entries);

// displayNameFromPath: the entry's Name, else the executable's file name without its extension
// ("/usr/local/bin/tool" gives "tool"), control and bidirectional characters escaped.
std::string guardDisplayName(const ExecInfo& exec, const DesktopEntryIndex* entries);

// The last component of a path, a trailing slash ignored.
std::string guardFileName(std::string_view path);

// The rule proposed for a launched program (its most specific identity), labelled with its name.
GuardRule guardProposedRule(const ExecInfo& exec, GuardRule::Action action, Date created,
                            const DesktopEntryIndex* entries, Uuid id = Uuid::random());

}  // namespace corvane
