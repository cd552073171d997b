#pragma once
// The user's own values from before a managed preference first overrode them, kept in the user
// defaults under "corvane.managed.saved" ({"Mode": {"value": "simple"}, "DefaultVerdict": {}...}),
// so they come back when the organisation stops forcing the key, across restarts too. The first
// saved value wins: a member, once present, is only ever taken back, never overwritten. Main thread.

#include <map>
#include <optional>
#include <string>

#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

class ManagedOverrideLedger {
 public:
  static constexpr const char* savedKey = "corvane.managed.saved";
  // Where an earlier version kept the user's interface mode alone; taken over once.
  static constexpr const char* legacyModeKey = "corvane.managed.userMode";
  static constexpr const char* modeKey = "corvane.mode";

  struct Entry {
    // None: the user had no value of their own.
    std::optional<std::string> value;
    bool operator==(const Entry&) const = default;
  };
  using Map = std::map<std::string, Entry>;

  // Moves a value under legacyModeKey into the map as "Mode" (unless one is there) and removes it.
  explicit ManagedOverrideLedger(UserDefaultsPtr defaults);

  // Data that does not decode reads as an empty map.
  Map load() const;
  // An empty map removes the key.
  void store(const Map& map);
  // Keeps the first value saved for `key`.
  void save(const std::string& key, std::optional<std::string> value);
  // The entry taken out, or none when there was none.
  std::optional<Entry> take(const std::string& key);

  // Writes the forced mode under modeKey, or puts the user's own back. True when it wrote.
  bool enforceMode(const ManagedSettings& settings);
  // The value the filter settings must take now, or none when they stay as they are.
  std::optional<Verdict> resolveDefaultVerdict(const ManagedSettings& settings, Verdict current);
  std::optional<CrashResponse> resolveCrashResponse(const ManagedSettings& settings, CrashResponse current);

 private:
  UserDefaultsPtr defaults_;
};

}  // namespace corvane
