#pragma once
// The Inspector window's tabs, in the picker's order, and how the chosen one is kept: its case name
// under "corvane.inspector.tab" in the user defaults (requests when nothing or an unknown name is
// stored).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class InspectorTab { requests, agents, streams, rules, composer, flows };

inline constexpr std::string_view inspectorTabKey = "corvane.inspector.tab";

const std::vector<InspectorTab>& inspectorTabs();
std::string_view inspectorTabName(InspectorTab tab);
std::optional<InspectorTab> inspectorTabNamed(std::string_view name);
// The stored tab: the named one, else requests.
InspectorTab storedInspectorTab(const std::optional<std::string_view>& stored);
// "Requests", "AI agents", ...
std::string_view inspectorTabTitle(InspectorTab tab);
// The picker's title: the rules tab's carries the number of held messages ("Rules ● 3").
std::string inspectorTabTitle(InspectorTab tab, std::size_t paused);

}  // namespace corvane
