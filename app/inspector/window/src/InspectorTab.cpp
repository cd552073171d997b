#include "corvane/app/inspector/window/InspectorTab.hpp"

namespace corvane {

const std::vector<InspectorTab>& inspectorTabs() {
  static const std::vector<InspectorTab> tabs = {InspectorTab::requests, InspectorTab::agents,   InspectorTab::streams,
                                                 InspectorTab::rules,    InspectorTab::composer, InspectorTab::flows};
  return tabs;
}

std::string_view inspectorTabName(InspectorTab tab) {
  switch (tab) {
    case InspectorTab::requests: return "requests";
    case InspectorTab::agents: return "agents";
    case InspectorTab::streams: return "streams";
    case InspectorTab::rules: return "rules";
    case InspectorTab::composer: return "composer";
    case InspectorTab::flows: return "flows";
  }
  return "requests";
}

std::optional<InspectorTab> inspectorTabNamed(std::string_view name) {
  for (const InspectorTab tab : inspectorTabs()) {
    if (inspectorTabName(tab) == name) return tab;
  }
  return std::nullopt;
}

InspectorTab storedInspectorTab(const std::optional<std::string_view>& stored) {
  if (!stored) return InspectorTab::requests;
  return inspectorTabNamed(*stored).value_or(InspectorTab::requests);
}

std::string_view inspectorTabTitle(InspectorTab tab) {
  switch (tab) {
    case InspectorTab::requests: return "Requests";
    case InspectorTab::agents: return "AI agents";
    case InspectorTab::streams: return "Streams";
    case InspectorTab::rules: return "Rules";
    case InspectorTab::composer: return "Composer";
    case InspectorTab::flows: return "Flows";
  }
  return "Requests";
}

std::string inspectorTabTitle(InspectorTab tab, std::size_t paused) {
  std::string title(inspectorTabTitle(tab));
  if (tab == InspectorTab::rules && paused > 0) title += " \u25CF " + std::to_string(paused);
  return title;
}

}  // namespace corvane
