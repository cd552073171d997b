#pragma once
// Where the throttle helper daemon is installed and how the application turns it on: its systemd
// unit, enabled and started by the daemon's own program under pkexec with one fixed argument, so
// the polkit action that keeps an administrator's password for a while lets that and nothing else
// through (polkit matches a program and its first argument only).

namespace corvane {

inline constexpr const char* throttleUnitName = "quillot.corvane.throttle.service";
inline constexpr const char* throttleInstalledExecutable = "/usr/libexec/corvane/quillot.corvane.throttle";
inline constexpr const char* throttleEnableUnitArgument = "--enable-unit";

}  // namespace corvane
