#pragma once
// Names for running programs, for display: the path a process runs, the instances of a desktop
// application and whether a program belongs to the system. Nothing here vouches for a process:
// /proc/PID/exe and the cgroup a user's process sits in are facts that process can arrange, so
// they serve labels and refusals, never trust.
//
// An application's instances are found by the unit systemd gives what a desktop launches:
// app[-<launcher>]-<application id>-<random>.scope, or app[-<launcher>]-<application id>[@<random>].service,
// the application id being the desktop file id without ".desktop", escaped as unit names are.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/devices/DeviceUsage.hpp"

namespace corvane {

class DesktopEntryIndex;

class ProcessLookup {
 public:
  struct Settings {
    std::filesystem::path procRoot = "/proc";
    // The desktop's entries, for names and the program of an application not running; none: none.
    std::shared_ptr<const DesktopEntryIndex> desktopEntries;
  };

  explicit ProcessLookup(Settings settings);

  // The executable process `pid` runs, as UTF-8 (ill-formed bytes replaced); none when it cannot
  // be read (ended, another user's, a kernel thread).
  std::optional<std::string> path(std::int32_t pid) const;

  // The application of desktop id `desktopID` ("org.gnome.Terminal.desktop", the suffix optional):
  // its running instance with the lowest pid gives pid and path, its entry the name; with none
  // running, the entry's program and name; nothing but the id when neither is found. Never fails.
  AttributedApp app(std::string_view desktopID) const;

  // A program of the system's own packages: under /usr/ (but not /usr/local/), /bin/, /sbin/ or
  // /lib/, /lib32/, /lib64/, /libx32/, after "." and ".." are resolved.
  static bool isSystemPath(std::string_view path);

  // The application id a systemd unit name stands for, unescaped; none when the unit is no
  // application's.
  static std::optional<std::string> applicationIDOfUnit(std::string_view unit);
  // The application id of the innermost application unit along a cgroup path.
  static std::optional<std::string> applicationIDOfCgroup(std::string_view cgroup);

 private:
  std::optional<std::int32_t> lowestInstance(std::string_view applicationID) const;

  Settings settings_;
};

}  // namespace corvane
