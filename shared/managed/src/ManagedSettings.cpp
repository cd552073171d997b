#include "corvane/shared/managed/ManagedSettings.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

constexpr const char* booleanReason = "expected a boolean";

std::optional<std::string> lowered(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return asciiLowercased(value.get<std::string>());
}

}  // namespace

namespace {

// The same rule content gives the same id on every read, so an unchanged profile yields an equal
// rule list and nothing is sent to the filter again: the SHA-256 of the element's compact JSON
// (keys sorted), its first 16 bytes made a name-based UUID.
Uuid derivedRuleID(const json::Value& element) {
  const Sha256Digest digest = Sha256::of(json::write(element));
  Uuid id;
  std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x50);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

}  // namespace

ManagedRules ManagedRules::parse(const json::Value& value) {
  ManagedRules parsed;
  // A profile may carry the rules as a text holding the JSON array.
  json::Value fromText;
  const json::Value* array = &value;
  if (value.is_string()) {
    json::Result<json::Value> text = json::parse(value.get<std::string>());
    if (!text || !text->is_array()) {
      parsed.message = "expected a JSON array of rules";
      return parsed;
    }
    fromText = std::move(*text);
    array = &fromText;
  } else if (!value.is_array()) {
    parsed.message = "expected an array of rules";
    return parsed;
  }
  std::set<Uuid> seen;
  for (std::size_t index = 0; index < array->size(); ++index) {
    const json::Value& element = (*array)[index];
    if (!element.is_object()) {
      parsed.rejected.push_back({index, "not a dictionary"});
      continue;
    }
    // What a profile may leave out: an id (derived from the content), the creation date (the 1970
    // reference) and whether the rule is on (it is).
    json::Value completed = element;
    if (!completed.contains("id")) completed["id"] = derivedRuleID(element).text();
    if (!completed.contains("createdAt")) completed["createdAt"] = "1970-01-01T00:00:00Z";
    if (!completed.contains("enabled")) completed["enabled"] = true;
    json::Result<Rule> rule =
        json::decode([&] { return json::Codec<Rule>::read(json::Reader(completed), json::DateForm::iso8601); });
    if (!rule) {
      parsed.rejected.push_back({index, rule.error().message});
      continue;
    }
    // A repeated id keeps the first rule, without a problem.
    if (!seen.insert(rule->id).second) continue;
    parsed.accepted.push_back(std::move(*rule));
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
  readBool(forced.value(updateChecksKey) ? updateChecksKey : legacyUpdateChecksKey, payload.updateChecks);
  readBool(forced.value(updateInstallKey) ? updateInstallKey : legacyUpdateInstallKey, payload.updateInstall);
  return payload;
}

void ManagedSettings::logProblems() const { logProblems(Logger("quillot.corvane", "managed")); }

void ManagedSettings::logProblems(const Logger& logger) const {
  for (const Problem& entry : problems) {
    logger.error("managed preference " + escapedForLog(entry.key) + " ignored: " + escapedForLog(entry.reason));
  }
}

}  // namespace corvane
