#include "corvane/app/modules/GuardLabels.hpp"

#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

std::string guardFileName(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) {
    path.remove_prefix(slash + 1);
  }
  return std::string(path);
}

std::optional<std::string> guardAppBundlePath(const ExecInfo& exec, const DesktopEntryIndex* entries) {
  if (entries) {
    if (const DesktopEntry* entry = entries->entryFor(exec.path)) return entry->file.string();
  }
  const std::size_t marker = exec.path.rfind(".app/");
  if (marker == std::string::npos) return std::nullopt;
  return exec.path.substr(0, marker) + ".app";
}

std::optional<std::string> guardAppBundlePath(const ExecInfo& exec) {
  const auto entries = installedProgramEntries();
  return guardAppBundlePath(exec, entries.get());
}

std::string guardDisplayName(const ExecInfo& exec, const DesktopEntryIndex* entries) {
  if (entries) {
    if (const DesktopEntry* entry = entries->entryFor(exec.path); entry && !entry->name.empty()) return entry->name;
  }
  if (const auto bundle = guardAppBundlePath(exec, nullptr)) return nameWithoutExtension(*bundle);
  const std::string name = guardFileName(exec.path);
  return name.empty() ? exec.path : name;
}

std::string guardDisplayName(const ExecInfo& exec) {
  const auto entries = installedProgramEntries();
  return guardDisplayName(exec, entries.get());
}

GuardRule guardProposedRule(const ExecInfo& exec, GuardRule::Action action, Date created, Uuid id) {
  return GuardRule::proposedFor(exec, action, guardDisplayName(exec), id, created);
}

}  // namespace corvane
