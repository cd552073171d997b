#pragma once
// A saved firewall set-up: a whole copy of the filter settings plus the modules it turns on. Of the
// settings, applying puts seven into effect (the applied settings); of the modules, only the three
// switched ones. The list lives in "scene-profiles.json" in the group folder:
// {"profiles": [{"id", "name", "symbol", "settings", "enabledModules"}]}, compact, no envelope.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/modules/ModuleActivations.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

struct SceneProfile {
  Uuid id;
  std::string name;
  std::string symbol;
  FilterSettings settings;
  std::set<ModuleID> enabledModules;

  bool operator==(const SceneProfile&) const = default;

  // The only modules a profile switches, in declared order.
  static constexpr std::array<ModuleID, 3> switchedModules{ModuleID::trackerBlocker, ModuleID::inboundFirewall,
                                                           ModuleID::dataBudget};
  static bool isSwitched(ModuleID id);

  // Home, Work, Travel and Lockdown, with their fixed ids.
  static const std::vector<SceneProfile>& defaults();

  // What applying this profile leads to from `activations`: switched modules that are installed
  // follow the profile; blockTrackers and blockInbound follow the resulting modules.
  std::pair<FilterSettings, ModuleActivations> outcome(const ModuleActivations& activations) const;

  // A new profile (random id) of the current set-up: Network Lock and the update lock are never
  // captured, and of the modules only the switched ones that are on.
  static SceneProfile captured(std::string name, std::string symbol, const FilterSettings& settings,
                               const ModuleActivations& activations);
};

// Whether two settings records agree on the seven that applying a profile sets.
bool agreeOnAppliedSettings(const FilterSettings& a, const FilterSettings& b);

struct SceneProfilesState {
  std::vector<SceneProfile> profiles;
  bool operator==(const SceneProfilesState&) const = default;
};

// Reads and writes scene-profiles.json. A missing file gives nothing (the caller uses the
// defaults); one that exists but cannot be read or decoded gives nothing too, and is moved aside
// under a dated name (and logged) before anything is written in its place.
class SceneProfilesStore {
 public:
  static constexpr const char* fileName = "scene-profiles.json";

  explicit SceneProfilesStore(ClockPtr clock);
  SceneProfilesStore(std::filesystem::path file, ClockPtr clock);

  std::filesystem::path file() const;
  std::optional<SceneProfilesState> load();
  std::expected<void, FileError> save(const SceneProfilesState& state);

 private:
  ClockPtr clock_;
  StoredRecordFile<SceneProfilesState> stored_;
};

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<SceneProfile> {
  static Value write(const SceneProfile& profile, DateForm form);
  static SceneProfile read(const Reader& r, DateForm form);
};
template <>
struct Codec<SceneProfilesState> {
  static Value write(const SceneProfilesState& state, DateForm form);
  static SceneProfilesState read(const Reader& r, DateForm form);
};
}  // namespace corvane::json
