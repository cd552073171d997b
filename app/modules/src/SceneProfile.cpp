#include "corvane/app/modules/SceneProfile.hpp"

#include <algorithm>

#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

SceneProfile shipped(const char* id, const char* name, const char* symbol, Verdict verdict, bool travel,
                     double promptTimeout, bool measure, bool trackers, bool inbound, std::set<ModuleID> modules) {
  SceneProfile profile;
  profile.id = *Uuid::parse(id);
  profile.name = name;
  profile.symbol = symbol;
  profile.settings.defaultVerdict = verdict;
  profile.settings.travelMode = travel;
  profile.settings.promptTimeout = promptTimeout;
  profile.settings.reAskInterval = 300;
  profile.settings.measureTraffic = measure;
  profile.settings.blockTrackers = trackers;
  profile.settings.blockInbound = inbound;
  profile.enabledModules = std::move(modules);
  return profile;
}

StoredFile storedFile(std::optional<fs::path> file) {
  return StoredFile(
      [file = std::move(file)]() -> std::expected<fs::path, FileError> {
        if (file) return *file;
        if (auto folder = paths::applicationGroupDirectory()) return *folder / SceneProfilesStore::fileName;
        auto folder = paths::privateDirectory();
        if (!folder) return std::unexpected(folder.error());
        return *folder / SceneProfilesStore::fileName;
      },
      "scene profiles file", Logger("quillot.corvane", "profiles"));
}

}  // namespace

bool SceneProfile::isSwitched(ModuleID id) {
  return std::find(switchedModules.begin(), switchedModules.end(), id) != switchedModules.end();
}

const std::vector<SceneProfile>& SceneProfile::defaults() {
  using enum ModuleID;
  static const std::vector<SceneProfile> shippedProfiles{
      shipped("5CE9E000-0000-0000-0000-000000000001", "Home", "house", Verdict::ask, false, 60, false, true, false,
              {trackerBlocker}),
      shipped("5CE9E000-0000-0000-0000-000000000002", "Work", "briefcase", Verdict::ask, false, 30, false, true, false,
              {trackerBlocker}),
      shipped("5CE9E000-0000-0000-0000-000000000003", "Travel", "airplane", Verdict::ask, false, 20, true, true, true,
              {trackerBlocker, inboundFirewall, dataBudget}),
      shipped("5CE9E000-0000-0000-0000-000000000004", "Lockdown", "lock.shield", Verdict::deny, true, 30, false, true,
              true, {trackerBlocker, inboundFirewall}),
  };
  return shippedProfiles;
}

std::pair<FilterSettings, ModuleActivations> SceneProfile::outcome(const ModuleActivations& activations) const {
  ModuleActivations after = activations;
  for (ModuleID id : switchedModules) {
    const std::string raw(rawValue(id));
    if (!after.installed.contains(raw)) continue;
    if (enabledModules.contains(id)) {
      after.enabled.insert(raw);
    } else {
      after.enabled.erase(raw);
    }
  }
  FilterSettings result = settings;
  result.blockTrackers = after.isEnabled(ModuleID::trackerBlocker);
  result.blockInbound = after.isEnabled(ModuleID::inboundFirewall);
  return {std::move(result), std::move(after)};
}

SceneProfile SceneProfile::captured(std::string name, std::string symbol, const FilterSettings& settings,
                                    const ModuleActivations& activations) {
  SceneProfile profile;
  profile.id = Uuid::random();
  profile.name = std::move(name);
  profile.symbol = std::move(symbol);
  profile.settings = settings;
  profile.settings.networkLock = false;
  profile.settings.updateLockUntil.reset();
  for (ModuleID id : switchedModules) {
    if (activations.isEnabled(id)) profile.enabledModules.insert(id);
  }
  return profile;
}

bool agreeOnAppliedSettings(const FilterSettings& a, const FilterSettings& b) {
  return a.defaultVerdict == b.defaultVerdict && a.travelMode == b.travelMode && a.promptTimeout == b.promptTimeout &&
         a.reAskInterval == b.reAskInterval && a.measureTraffic == b.measureTraffic &&
         a.blockTrackers == b.blockTrackers && a.blockInbound == b.blockInbound;
}

SceneProfilesStore::SceneProfilesStore(ClockPtr clock)
    : clock_(std::move(clock)), stored_(storedFile(std::nullopt), jsonStoredForm<SceneProfilesState>()) {}

SceneProfilesStore::SceneProfilesStore(fs::path file, ClockPtr clock)
    : clock_(std::move(clock)), stored_(storedFile(std::move(file)), jsonStoredForm<SceneProfilesState>()) {}

fs::path SceneProfilesStore::file() const { return stored_.file().path().value_or(fs::path()); }

std::optional<SceneProfilesState> SceneProfilesStore::load() { return stored_.load(clock_->now()); }

std::expected<void, FileError> SceneProfilesStore::save(const SceneProfilesState& state) {
  return stored_.save(state, clock_->now());
}

}  // namespace corvane

namespace corvane::json {

Value Codec<SceneProfile>::write(const SceneProfile& profile, DateForm form) {
  Value v = Value::object();
  v["id"] = profile.id.text();
  v["name"] = profile.name;
  v["symbol"] = profile.symbol;
  v["settings"] = to(profile.settings, form);
  v["enabledModules"] = Value::array();
  for (ModuleID id : profile.enabledModules) v["enabledModules"].push_back(std::string(rawValue(id)));
  return v;
}

SceneProfile Codec<SceneProfile>::read(const Reader& r, DateForm form) {
  SceneProfile profile;
  profile.id = r.uuid("id");
  profile.name = r.string("name");
  profile.symbol = r.string("symbol");
  profile.settings = Codec<FilterSettings>::read(r.object("settings"), form);
  const std::string name = r.describe("enabledModules");
  for (ModuleID id : readList(r.array("enabledModules"), name, [](const Value&item, const std::string&at) {
         if (!item.is_string()) Reader::wrongType(at, "a module name", item);
         std::optional<ModuleID> id = moduleIDFromRaw(item.get<std::string>());
         if (!id) fail("The value \"" + item.get<std::string>() + "\" of \"" + at + "\" is not a module.");
         return *id;
       })) {
    profile.enabledModules.insert(id);
  }
  return profile;
}

Value Codec<SceneProfilesState>::write(const SceneProfilesState& state, DateForm form) {
  Value v = Value::object();
  v["profiles"] = writeRecords(state.profiles, form);
  return v;
}

SceneProfilesState Codec<SceneProfilesState>::read(const Reader& r, DateForm form) {
  return SceneProfilesState{readRecords<SceneProfile>(r.array("profiles"), r.describe("profiles"), form)};
}

}  // namespace corvane::json
