#include "corvane/app/modules/GuardLabels.hpp"

#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

std::string guardFileName(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) {
    path.remove_prefix(slash + 1);
  }
  return std::string(path);
}

std::optional<std::string> guardDesktopEntryPath(const ExecInfo& exec, const DesktopEntryIndex* entries) {
  // Only a root-owned desktop entry stands for a program: a folder's name is anyone's to choose.
  return desktopEntryPath(exec.path, entries);
}

std::string guardDisplayName(const ExecInfo& exec, const DesktopEntryIndex* entries) {
  AppIdentity app;
  app.path = exec.path;
  std::string name = displayNameFromPath(app, entries);
  return name.empty() ? displayPath(exec.path) : name;
}

GuardRule guardProposedRule(const ExecInfo& exec, GuardRule::Action action, Date created,
                            const DesktopEntryIndex* entries, Uuid id) {
  return GuardRule::proposedFor(exec, action, guardDisplayName(exec, entries), id, created);
}

}  // namespace corvane
