#include "corvane/app/traffic/TrafficHistory.hpp"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

using Json = nlohmann::json;
// Read in the document's order: of two members naming one program, the later one counts.
using OrderedJson = nlohmann::ordered_json;

// Halves away from zero, written as a whole number.
Json wholeBytes(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);
  if (std::fabs(rounded) < 9.0e18) return static_cast<std::int64_t>(rounded);
  return rounded;
}

// A decimal row index: an optional sign, then digits only.
std::optional<long long> decimalIndex(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    long long value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) return std::nullopt;
    return negative ? -value : value;
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) return std::nullopt;
  return value;
}

std::expected<TrafficHistory, std::string> decodeVersion2(const OrderedJson& object) {
  const auto apps = object.find("apps");
  const auto days = object.find("days");
  if (apps == object.end() || !apps->is_array() || days == object.end() || !days->is_object()) {
    return std::unexpected("The traffic history has no list of programs or no days.");
  }
  TrafficHistory history;
  std::vector<std::string> keys;
  keys.reserve(apps->size());
  for (const OrderedJson& row : *apps) {
    if (!row.is_array() || !std::all_of(row.begin(), row.end(), [](const OrderedJson& v) { return v.is_string(); })) {
      return std::unexpected("A program of the traffic history is not a list of texts.");
    }
    std::string key = row.empty() ? std::string() : row[0].get<std::string>();
    if (!key.empty()) {
      TrafficHistory::AppInfo info{key, key};
      if (row.size() >= 2) info.name = row[1].get<std::string>();
      if (row.size() >= 3) info.path = row[2].get<std::string>();
      history.apps[key] = std::move(info);
    }
    keys.push_back(std::move(key));
  }
  for (const auto& [day, members] : days->items()) {
    if (!members.is_object()) return std::unexpected("A day of the traffic history is not an object.");
    std::map<std::string, TrafficHistory::Usage> usage;
    for (const auto& [index, pair] : members.items()) {
      if (!pair.is_array() ||
          !std::all_of(pair.begin(), pair.end(), [](const OrderedJson& v) { return v.is_number(); })) {
        return std::unexpected("A day of the traffic history holds something other than byte counts.");
      }
      const auto row = decimalIndex(index);
      if (!row || *row < 0 || *row >= static_cast<long long>(keys.size())) continue;
      const std::string& key = keys[static_cast<std::size_t>(*row)];
      if (key.empty() || pair.size() != 2) continue;
      usage[key] = {pair[0].get<double>(), pair[1].get<double>()};
    }
    if (!usage.empty()) history.days[day] = std::move(usage);
  }
  return history;
}

std::expected<TrafficHistory, std::string> decodeOlder(const OrderedJson& object) {
  const auto days = object.find("days");
  if (days == object.end() || !days->is_object()) return std::unexpected("The traffic history has no days.");
  TrafficHistory history;
  for (const auto& [day, entries] : days->items()) {
    if (!entries.is_object()) return std::unexpected("A day of the traffic history is not an object.");
    std::map<std::string, TrafficHistory::Usage> usage;
    for (const auto& [key, entry] : entries.items()) {
      if (!entry.is_object()) return std::unexpected("An entry of the traffic history is not an object.");
      const auto name = entry.find("name");
      const auto path = entry.find("path");
      const auto up = entry.find("up");
      const auto down = entry.find("down");
      if (name == entry.end() || !name->is_string() || path == entry.end() || !path->is_string() || up == entry.end() ||
          !up->is_number() || down == entry.end() || !down->is_number()) {
        return std::unexpected("An entry of the traffic history lacks its name, path or byte counts.");
      }
      usage[key] = {up->get<double>(), down->get<double>()};
      history.apps[key] = {name->get<std::string>(), path->get<std::string>()};
    }
    if (!usage.empty()) history.days[day] = std::move(usage);
  }
  return history;
}

}  // namespace

std::string TrafficHistory::dayKey(Date date) {
  const time_t seconds = static_cast<time_t>(std::floor(date.unixTime()));
  tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return "0000-00-00";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

std::set<std::string> TrafficHistory::dayKeys(Date endingAt, int count) {
  std::set<std::string> keys;
  const int total = std::max(count, 1);
  for (int step = 0; step < total; ++step) keys.insert(dayKey(endingAt - 86400.0 * step));
  return keys;
}

void TrafficHistory::prune(Date now, int keepingDays) {
  const std::set<std::string> window = dayKeys(now, keepingDays);
  std::erase_if(days, [&](const auto& day) { return !window.contains(day.first); });
  std::set<std::string> used;
  for (const auto& [day, usage] : days) {
    for (const auto& [key, bytes] : usage) used.insert(key);
  }
  if (used.size() != apps.size()) std::erase_if(apps, [&](const auto& app) { return !used.contains(app.first); });
}

void TrafficHistory::merge(const TrafficHistory& other) {
  for (const auto& [key, info] : other.apps) apps[key] = info;
  for (const auto& [day, usage] : other.days) {
    auto& mine = days[day];
    for (const auto& [key, bytes] : usage) {
      Usage& sum = mine[key];
      sum.up += bytes.up;
      sum.down += bytes.down;
    }
  }
}

std::vector<AppDataTotal> TrafficHistory::appTotals(Date endingAt, int count) const {
  const std::set<std::string> window = dayKeys(endingAt, count);
  std::map<std::string, Usage> sums;
  for (const auto& [day, usage] : days) {
    if (!window.contains(day)) continue;
    for (const auto& [key, bytes] : usage) {
      Usage& sum = sums[key];
      sum.up += bytes.up;
      sum.down += bytes.down;
    }
  }
  std::vector<AppDataTotal> totals;
  totals.reserve(sums.size());
  for (const auto& [key, sum] : sums) {
    const auto info = apps.find(key);
    totals.push_back({key, info != apps.end() ? info->second.name : key, info != apps.end() ? info->second.path : key,
                      sum.up, sum.down});
  }
  std::stable_sort(totals.begin(), totals.end(),
                   [](const AppDataTotal& a, const AppDataTotal& b) { return a.up + a.down > b.up + b.down; });
  return totals;
}

std::string TrafficHistory::encoded() const {
  // Written out directly rather than through a document: the file is rewritten every few minutes
  // and holds up to 30 days of a few hundred programs.
  std::set<std::string> used;
  for (const auto& [day, usage] : days) {
    for (const auto& [key, bytes] : usage) used.insert(key);
  }
  auto quoted = [](const std::string& text) { return Json(text).dump(); };
  std::string out = "{\"v\":2,\"apps\":[";
  std::map<std::string, std::string> position;
  for (const std::string& key : used) {
    if (!position.empty()) out += ',';
    const std::string quotedKey = quoted(key);
    const auto info = apps.find(key);
    out += '[';
    out += quotedKey;
    out += ',';
    out += info != apps.end() ? quoted(info->second.name) : quotedKey;
    out += ',';
    out += info != apps.end() ? quoted(info->second.path) : quotedKey;
    out += ']';
    position.emplace(key, std::to_string(position.size()));
  }
  out += "],\"days\":{";
  bool firstDay = true;
  for (const auto& [day, usage] : days) {
    if (!firstDay) out += ',';
    firstDay = false;
    out += quoted(day);
    out += ":{";
    bool firstMember = true;
    for (const auto& [key, bytes] : usage) {
      if (!firstMember) out += ',';
      firstMember = false;
      out += '"';
      out += position[key];
      out += "\":[";
      out += wholeBytes(bytes.up).dump();
      out += ',';
      out += wholeBytes(bytes.down).dump();
      out += ']';
    }
    out += '}';
  }
  out += "}}";
  return out;
}

std::expected<TrafficHistory, std::string> TrafficHistory::decode(std::string_view text) {
  OrderedJson object = OrderedJson::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::unexpected("The traffic history is not a JSON object.");
  const auto version = object.find("v");
  if (version != object.end() && !version->is_null()) {
    if (!version->is_number()) return std::unexpected("The traffic history's layout version is not a number.");
    const double v = version->get<double>();
    if (v != std::floor(v)) return std::unexpected("The traffic history's layout version is not a whole number.");
    if (v == 2) return decodeVersion2(object);
  }
  return decodeOlder(object);
}

}  // namespace corvane
