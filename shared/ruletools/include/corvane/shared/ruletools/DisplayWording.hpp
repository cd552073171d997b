#pragma once
// The short texts every view writes for a program, a rule or an age, kept in one place so that one
// program reads the same in the connection table, the rules list and a prompt. Pure functions of
// their arguments; any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/dns/DNSAttribution.hpp"  // appKey(const AppIdentity&): the key programs are listed by
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class DesktopEntryIndex;

// A program is known by the desktop entry that launches it: each program's composition root builds
// the one index of the entries and hands it to whatever names programs. Without an index (tests,
// the filter) the paths' text alone decides, as the functions below say.

// The desktop entry file standing for the executable at `path` (DesktopEntryIndex::entryFor,
// which only root's entries answer), else nothing: a folder's name is anyone's to choose and
// never stands for a program.
std::optional<std::string> desktopEntryPath(std::string_view path, const DesktopEntryIndex* entries);

// The last component of a path without its extension: "/opt/Tool/tool.sh" gives "tool".
// A leading dot names a hidden file, not an extension.
std::string nameWithoutExtension(std::string_view path);

// A program with a desktop entry of root's is named by the entry's Name, any other after its
// file; escaped for display (escapedForDisplay), like every text below that holds a name or path.
std::string displayNameFromPath(const AppIdentity& app, const DesktopEntryIndex* entries);

// A program's path as a view shows it: escapedForDisplay.
std::string displayPath(std::string_view path);

// Short name of the matched program: "Chrome" for "com.google.Chrome", "Any app", "com.acme.*".
std::string displayName(const AppMatcher& matcher);

// What the matcher matches, in full: "com.google.Chrome, team EQHXZ8M8AV".
std::string detailText(const AppMatcher& matcher);

// "TCP", "UDP" or "Other", as rule lines and flow lines write a transport.
std::string_view transportWord(TransportProtocol transport);

// "Deny Chrome *.doubleclick.net port 443 TCP", each part only when the rule has it.
std::string summaryLine(const Rule& rule);

// "now", "12s ago", "3m ago", "5h ago", or from a day on the date alone in the user's locale.
std::string relativeAgeText(Date date, Date now);

// The date without time in the locale's abbreviated (medium) style, in the given time zone.
// An empty locale or zone means the user's.
std::string abbreviatedDateText(Date date, std::string_view locale = {}, std::string_view timeZone = {});

}  // namespace corvane
