#include "corvane/shared/managed/ManagedSettings.hpp"

#include <algorithm>
#include <utility>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {
namespace {

constexpr const char* booleanReason = "expected a boolean";

std::optional<std::string> lowered(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return asciiLowercased(value.get<std::string>());
}

}  // namespace

ManagedRules ManagedRules::parse(const json::Value& value) {
  ManagedRules parsed;
  if (!value.is_array()) {
    parsed.message = "expected an array of rules";
    return parsed;
  }
  for (std::size_t index = 0; index < value.size(); ++index) {
    json::Result<Rule> rule =
        json::decode([&] { return json::Codec<Rule>::read(json::Reader(value[index]), json::DateForm::iso8601); });
    if (rule) {
      parsed.accepted.push_back(std::move(*rule));
    } else {
      parsed.rejected.push_back({index, rule.error().message});
    }
  }
  return parsed;
}

ManagedSettings ManagedSettings::load(const ManagedPreferences& preferences) { return load(preferences.read()); }

ManagedSettings ManagedSettings::load(const ManagedPreferences::Snapshot& forced) {
  ManagedSettings payload;
  if (forced.problem) payload.problems.push_back({fileKey, *forced.problem});
  const auto problem = [&](std::string key, std::string reason) {
    payload.problems.push_back({std::move(key), std::move(reason)});
  };
  const auto readBool = [&](const char* key, auto& field) {
    const std::optional<json::Value> value = forced.value(key);
    if (!value) return;
    if (value->is_boolean()) {
      field = value->get<bool>();
    } else {
      problem(key, booleanReason);
    }
  };

  if (const auto value = forced.value(modeKey)) {
    const std::optional<std::string> word = lowered(*value);
    if (word == "simple" || word == "geek") {
      payload.mode = *word;
    } else {
      problem(modeKey, "expected \"simple\" or \"geek\"");
    }
  }
  readBool(filterAlwaysOnKey, payload.filterAlwaysOn);
  if (const auto value = forced.value(defaultVerdictKey)) {
    const std::optional<std::string> word = lowered(*value);
    if (word == "allow") {
      payload.defaultVerdict = Verdict::allow;
    } else if (word == "deny") {
      payload.defaultVerdict = Verdict::deny;
    } else if (word == "ask") {
      payload.defaultVerdict = Verdict::ask;
    } else {
      problem(defaultVerdictKey, "expected \"allow\", \"ask\" or \"deny\"");
    }
  }
  if (const auto value = forced.value(crashResponseKey)) {
    const std::optional<std::string> word = lowered(*value);
    if (word == "keepopen") {
      payload.crashResponse = CrashResponse::keepOpen;
    } else if (word == "block") {
      payload.crashResponse = CrashResponse::block;
    } else {
      problem(crashResponseKey, "expected \"keepOpen\" or \"block\"");
    }
  }
  readBool(lockSettingsKey, payload.lockSettings);
  if (const auto value = forced.value(rulesKey)) {
    ManagedRules parsed = ManagedRules::parse(*value);
    if (parsed.message) {
      problem(rulesKey, *parsed.message);
    } else {
      payload.rules = std::move(parsed.accepted);
      payload.rulesManaged = true;
    }
    for (const ManagedRules::Rejected& entry : parsed.rejected) {
      problem(std::string(rulesKey) + "[" + std::to_string(entry.index) + "]", entry.message);
    }
  }
  readBool(updateChecksKey, payload.updateChecks);
  readBool(updateInstallKey, payload.updateInstall);
  return payload;
}

void ManagedSettings::logProblems() const { logProblems(Logger("quillot.corvane", "managed")); }

void ManagedSettings::logProblems(const Logger& logger) const {
  for (const Problem& entry : problems) {
    logger.error("managed preference " + escapedForLog(entry.key) + " ignored: " + escapedForLog(entry.reason));
  }
}

}  // namespace corvane
