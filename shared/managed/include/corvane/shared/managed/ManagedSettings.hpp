#pragma once
// The payload an organisation forces through managed preferences, read from the forced keys: each
// key's accepted values, and a problem for every value that is not accepted. Reading never fails:
// a value that is not accepted keeps the field at its "not forced" value. The application shows and
// enforces it; the filter reads the same file itself and holds it against its peers.

#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/Verdict.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct ManagedSettings {
  struct Problem {
    // The preference key; "Rules[<index>]" for one rule entry.
    std::string key;
    std::string reason;
    bool operator==(const Problem&) const = default;
  };

  // The preference keys, in reading order.
  static constexpr const char* modeKey = "Mode";
  static constexpr const char* filterAlwaysOnKey = "FilterAlwaysOn";
  static constexpr const char* defaultVerdictKey = "DefaultVerdict";
  static constexpr const char* crashResponseKey = "CrashResponse";
  static constexpr const char* lockSettingsKey = "LockSettings";
  static constexpr const char* rulesKey = "Rules";
  // Our updater's own keys for its two switches; the earlier updater's names are still read when
  // the new ones are absent.
  static constexpr const char* updateChecksKey = "AutomaticUpdateChecks";
  static constexpr const char* updateInstallKey = "AutomaticUpdateInstall";
  static constexpr const char* legacyUpdateChecksKey = "SUEnableAutomaticChecks";
  static constexpr const char* legacyUpdateInstallKey = "SUAutomaticallyUpdate";

  // The file's own problems are reported under this key.
  static constexpr const char* fileKey = "managed.json";

  std::optional<std::string> mode;
  bool filterAlwaysOn = false;
  std::optional<Verdict> defaultVerdict;
  std::optional<CrashResponse> crashResponse;
  bool lockSettings = false;
  std::vector<Rule> rules;
  bool rulesManaged = false;
  std::optional<bool> updateChecks;
  std::optional<bool> updateInstall;
  std::vector<Problem> problems;

  // Whether the organisation decides the crash response: it forces one, or it locks every
  // setting, the crash response among them.
  bool holdsCrashResponse() const { return crashResponse.has_value() || lockSettings; }

  // The payload of what one read of the managed preferences found.
  static ManagedSettings load(const ManagedPreferences::Snapshot& forced);
  // Reads the managed preferences now.
  static ManagedSettings load(const ManagedPreferences& preferences);

  // One error line per problem, "managed preference <key> ignored: <reason>", in the application's
  // log (subsystem "quillot.corvane", category "managed") or in `logger`'s.
  void logProblems() const;
  void logProblems(const Logger& logger) const;

  bool operator==(const ManagedSettings&) const = default;
};

// The rules an organisation forces under "Rules": a JSON array of rules in the rules file's form.
struct ManagedRules {
  struct Rejected {
    // Position in the array, from 0.
    std::size_t index = 0;
    std::string message;
    bool operator==(const Rejected&) const = default;
  };

  std::vector<Rule> accepted;
  std::vector<Rejected> rejected;
  // Set when the value as a whole is unusable (then nothing is accepted).
  std::optional<std::string> message;

  static ManagedRules parse(const json::Value& value);
};

}  // namespace corvane
