#pragma once
// The settings that exist for tests alone (a console that drives the application, trust and path
// overrides, feed keys and URLs, buses, switch programs) and the one decision whether this
// process obeys them. An installed program never does: run set-group-ID (a secure execution, whose
// environment is its caller's to choose), from the product's installed folders, or as root in one
// of the product's systemd units, a test setting is refused with a logged sentence and the program
// behaves as if it were unset. Every read of a test setting goes through `value`.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testseams {

// Whether `name` is a setting for tests (an exact name, or one of a family such as
// CORVANE_BLOCKLIST_UPSTREAM_<ID>).
bool isTestSetting(std::string_view name);

// The exact names, the families' beginnings and the installed folders the decision knows.
std::span<const std::string_view> exactTestSettings();
std::span<const std::string_view> testSettingFamilies();
std::span<const std::string_view> installedProgramFolders();

// What the decision looks at.
struct Standing {
  bool secureExecution = false;  // AT_SECURE: set-group-ID (or set-user-ID, or with capabilities)
  std::string executable;        // /proc/self/exe, resolved
  std::string rootUnit;          // the product's unit this process runs in as root, else empty
};

// The product's unit (quillot.corvane.*.service) of a /proc/PID/cgroup text, or empty.
std::string productUnitIn(std::string_view cgroupFile);

// Why a process of this standing obeys not the test setting `name` (a clause that ends the
// sentence "... the installed program refuses it, since it ..."), or nothing when it may.
//
// A few settings (the application's console, the filter's path for either program, systemctl)
// are still obeyed by a set-group-ID copy a test staged outside the installed folders: the
// whole-desktop and trust tests run such copies against a filter of their own and drive the
// application through its console. The installed program refuses them like every other.
std::optional<std::string> refusalFor(const Standing& standing, std::string_view name);

// Whether a secure start keeps `name` for the program to judge (those above).
bool keptBySecureStart(std::string_view name);

// This process's standing, read once.
const Standing& standing();

// The value of the test setting `name` when this process obeys test settings and it is set; else
// nothing, and when it was set (or dropped by the secure start) the refusal sentence is logged,
// once per name.
std::optional<std::string> value(std::string_view name);

// The sentence logged for a refused setting.
std::string refusalSentence(std::string_view name, std::string_view why);

// For the secure start: the test settings its caller gave, which the start drops with every other
// variable it does not keep; each is logged as refused, once.
void noteDropped(const std::vector<std::string>& environment);

}  // namespace corvane::testseams
