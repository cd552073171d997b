#include "corvane/app/throttle/ThrottleDetailContent.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {
namespace {

std::optional<ThrottleRate> withUnit(std::string_view typed, RateUnit unit) {
  return ThrottleRate::parse(std::string(typed) + " " + std::string(RateUnitInfo::shortText(unit)));
}

std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string ThrottleDetailContent::rateText(const ThrottleRate& rate) {
  if (!rate.limits()) return std::string(throttle_texts::unlimited);
  return rate.label();
}

tones::Tone ThrottleDetailContent::capTone(const ThrottleCap& cap) {
  return cap.inForce() ? tones::Tone::Accent : tones::Tone::Secondary;
}

bool ThrottleDetailContent::showsShaperBanner(const ThrottleHelperClient::State& state) {
  return state.kind != ThrottleHelperClient::State::Kind::enabled;
}

std::optional<std::int64_t> ThrottleDetailContent::capEntry(std::string_view typed, RateUnit preferred) {
  const std::string_view bare = trimmed(typed);
  if (bare.empty()) return std::nullopt;
  std::optional<ThrottleRate> rate = ThrottleRate::parse(bare);
  if (!rate) rate = withUnit(bare, preferred);
  if (!rate) return std::nullopt;
  return rate->bitsPerSecond;
}

bool ThrottleDetailContent::canSet(std::string_view typed, RateUnit preferred) {
  return !typed.empty() && withUnit(typed, preferred).has_value();
}

std::vector<ThrottleDetailContent::Row> ThrottleDetailContent::rows(const ThrottleConfig& config,
                                                                    const ThrottleCenter::EndpointTable& endpoints) {
  // Which limits' programs were seen at each server (address and port).
  std::map<ThrottleCenter::Endpoint, std::vector<std::string>> users;
  for (const AppThrottleRule& rule : config.apps) {
    const auto seen = endpoints.find(rule.appKey);
    if (seen == endpoints.end()) continue;
    for (const auto& [endpoint, date] : seen->second) users[endpoint].push_back(rule.appKey);
  }
  std::vector<Row> rows;
  for (const AppThrottleRule& rule : config.apps) {
    Row row{rule.id, rule.appKey, rule.label, rateText(rule.rate), rule.enabled, std::nullopt};
    std::set<std::string> others;
    if (const auto seen = endpoints.find(rule.appKey); seen != endpoints.end()) {
      for (const auto& [endpoint, date] : seen->second)
        for (const std::string& key : users[endpoint])
          if (key != rule.appKey) others.insert(key);
    }
    if (!others.empty()) {
      std::vector<std::string> names;
      for (const AppThrottleRule& other : config.apps)
        if (others.contains(other.appKey) && std::find(names.begin(), names.end(), other.label) == names.end())
          names.push_back(other.label);
      row.sharing = "Shares a server with " + joinedNames(names) + ".";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ThrottleDetailContent::OfferedProgram> ThrottleDetailContent::offeredPrograms(
    const std::vector<FlowEvent>& newestFirst, const ThrottleConfig& config) {
  std::vector<OfferedProgram> offered;
  std::set<std::string> taken;
  for (const AppThrottleRule& rule : config.apps) taken.insert(rule.appKey);
  for (const FlowEvent& event : newestFirst) {
    if (offered.size() == offeredLimit) break;
    const std::string key = ThrottleCenter::programKey(event.app);
    if (key.empty() || !taken.insert(key).second) continue;
    offered.push_back({key, std::filesystem::path(event.app.path).stem().string()});
  }
  return offered;
}

std::int64_t ThrottleDetailContent::startingRate(const ThrottleConfig& config) {
  return config.cap.rate.limits() ? config.cap.rate.bitsPerSecond : defaultLimitBitsPerSecond;
}

}  // namespace corvane
