#include "corvane/app/modules/ManagedOverrideLedger.hpp"

#include <utility>

namespace corvane {
namespace {

std::string_view verdictText(Verdict v) {
  switch (v) {
    case Verdict::allow: return "allow";
    case Verdict::deny: return "deny";
    case Verdict::ask: return "ask";
  }
  return "ask";
}

std::optional<Verdict> verdictFromText(std::string_view text) {
  if (text == "allow") return Verdict::allow;
  if (text == "deny") return Verdict::deny;
  if (text == "ask") return Verdict::ask;
  return std::nullopt;
}

std::string_view crashText(CrashResponse r) { return r == CrashResponse::block ? "block" : "keepOpen"; }

std::optional<CrashResponse> crashFromText(std::string_view text) {
  if (text == "keepOpen") return CrashResponse::keepOpen;
  if (text == "block") return CrashResponse::block;
  return std::nullopt;
}

}  // namespace

ManagedOverrideLedger::ManagedOverrideLedger(UserDefaultsPtr defaults) : defaults_(std::move(defaults)) {
  if (!defaults_ || !defaults_->contains(legacyModeKey)) return;
  const std::optional<json::Value> legacy = defaults_->value(legacyModeKey);
  Map map = load();
  if (!map.contains(ManagedSettings::modeKey)) {
    Entry entry;
    if (legacy && legacy->is_string()) entry.value = legacy->get<std::string>();
    map[ManagedSettings::modeKey] = std::move(entry);
    store(map);
  }
  (void)defaults_->remove(legacyModeKey);
}

ManagedOverrideLedger::Map ManagedOverrideLedger::load() const {
  Map map;
  if (!defaults_) return map;
  const std::optional<json::Value> stored = defaults_->value(savedKey);
  if (!stored || !stored->is_object()) return map;
  for (const auto& [key, member] : stored->items()) {
    if (!member.is_object()) return {};
    Entry entry;
    if (const auto value = member.find("value"); value != member.end()) {
      if (!value->is_string()) return {};
      entry.value = value->get<std::string>();
    }
    map[key] = std::move(entry);
  }
  return map;
}

void ManagedOverrideLedger::store(const Map& map) {
  if (!defaults_) return;
  if (map.empty()) {
    (void)defaults_->remove(savedKey);
    return;
  }
  json::Value stored = json::Value::object();
  for (const auto& [key, entry] : map) {
    json::Value member = json::Value::object();
    if (entry.value) member["value"] = *entry.value;
    stored[key] = std::move(member);
  }
  (void)defaults_->setValue(savedKey, stored);
}

void ManagedOverrideLedger::save(const std::string& key, std::optional<std::string> value) {
  Map map = load();
  if (map.contains(key)) return;
  map[key] = Entry{std::move(value)};
  store(map);
}

std::optional<ManagedOverrideLedger::Entry> ManagedOverrideLedger::take(const std::string& key) {
  Map map = load();
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  Entry entry = std::move(found->second);
  map.erase(found);
  store(map);
  return entry;
}

bool ManagedOverrideLedger::enforceMode(const ManagedSettings& settings) {
  if (!defaults_) return false;
  const std::optional<std::string> stored = defaults_->stringValue(modeKey);
  if (settings.mode) {
    save(ManagedSettings::modeKey, stored);
    if (stored == settings.mode) return false;
    (void)defaults_->setString(modeKey, *settings.mode);
    return true;
  }
  const std::optional<Entry> taken = take(ManagedSettings::modeKey);
  if (!taken) return false;
  if (taken->value) {
    if (stored == taken->value) return false;
    (void)defaults_->setString(modeKey, *taken->value);
  } else {
    if (!stored) return false;
    (void)defaults_->remove(modeKey);
  }
  return true;
}

std::optional<Verdict> ManagedOverrideLedger::resolveDefaultVerdict(const ManagedSettings& settings, Verdict current) {
  if (settings.defaultVerdict) {
    save(ManagedSettings::defaultVerdictKey, std::string(verdictText(current)));
    if (*settings.defaultVerdict == current) return std::nullopt;
    return settings.defaultVerdict;
  }
  const std::optional<Entry> taken = take(ManagedSettings::defaultVerdictKey);
  if (!taken || !taken->value) return std::nullopt;
  const std::optional<Verdict> restored = verdictFromText(*taken->value);
  if (!restored || *restored == current) return std::nullopt;
  return restored;
}

std::optional<CrashResponse> ManagedOverrideLedger::resolveCrashResponse(const ManagedSettings& settings,
                                                                         CrashResponse current) {
  if (settings.crashResponse) {
    save(ManagedSettings::crashResponseKey, std::string(crashText(current)));
    if (*settings.crashResponse == current) return std::nullopt;
    return settings.crashResponse;
  }
  const std::optional<Entry> taken = take(ManagedSettings::crashResponseKey);
  if (!taken || !taken->value) return std::nullopt;
  const std::optional<CrashResponse> restored = crashFromText(*taken->value);
  if (!restored || *restored == current) return std::nullopt;
  return restored;
}

}  // namespace corvane
