#include "corvane/shared/protocol/FilterSettings.hpp"

#include <vector>

namespace corvane {

std::optional<FilterSettings> FilterSettings::choosingCrashResponse(CrashResponse response) const {
  if (crashResponse == response && crashResponseChoice == CrashResponseChoice::owner) return std::nullopt;
  FilterSettings copy = *this;
  copy.crashResponse = response;
  copy.crashResponseChoice = CrashResponseChoice::owner;
  return copy;
}

}  // namespace corvane

namespace corvane::json {
namespace {

// Every deliverable stores and sends this record's date as a number, whatever else its document holds.
constexpr DateForm numeric = DateForm::referenceSeconds;

std::set<std::string> readTextSet(const Value& array, const std::string& name) {
  std::vector<std::string> texts = readList(array, name, [](const Value& item, const std::string& itemName) {
    if (!item.is_string()) Reader::wrongType(itemName, "a string", item);
    return item.get<std::string>();
  });
  return {texts.begin(), texts.end()};
}

}  // namespace

Value Codec<FilterSettings>::write(const FilterSettings& s, DateForm form) {
  Value v = Value::object();
  v["defaultVerdict"] = text(s.defaultVerdict);
  v["verdictSchema"] = s.verdictSchema;
  v["allowAppleSystem"] = s.allowSystemPrograms;
  v["answerPromptsFromCLI"] = s.answerPromptsFromCLI;
  v["inspectorFromCLI"] = s.inspectorFromCLI;
  v["networkCutoff"] = s.networkLock;
  v["networkLock"] = s.travelMode;
  v["promptTimeout"] = number(s.promptTimeout);
  v["reAskInterval"] = number(s.reAskInterval);
  v["measureTraffic"] = s.measureTraffic;
  v["blockTrackers"] = s.blockTrackers;
  v["blockInbound"] = s.blockInbound;
  v["killSwitchActive"] = s.killSwitchActive;
  v["vpnServerEndpoints"] = Value(s.vpnServerEndpoints);
  Value clients = Value::array();
  for (const VPNClient& client : s.vpnClients) clients.push_back(to(client, form));
  v["vpnClients"] = std::move(clients);
  v["preferExactHost"] = s.preferExactHost;
  if (s.updateLockUntil) v["updateLockUntil"] = date(*s.updateLockUntil, numeric);
  v["crashResponse"] = text(s.crashResponse);
  v["crashResponseChoice"] = text(s.crashResponseChoice);
  v["inspector"] = to(s.inspector, form);
  return v;
}

FilterSettings Codec<FilterSettings>::read(const Reader& r, DateForm form) {
  FilterSettings s;
  if (auto verdict = r.optionalEnumeration<Verdict>("defaultVerdict", parseVerdict)) s.defaultVerdict = *verdict;

  const std::int64_t readSchema = r.optionalInteger<std::int64_t>("verdictSchema").value_or(1);
  if (readSchema <= 1 && s.defaultVerdict == Verdict::allow) s.defaultVerdict = Verdict::ask;
  s.verdictSchema = FilterSettings::currentVerdictSchema;

  if (auto v = r.optionalBoolean("allowAppleSystem")) s.allowSystemPrograms = *v;
  if (auto v = r.optionalBoolean("answerPromptsFromCLI")) s.answerPromptsFromCLI = *v;
  if (auto v = r.optionalBoolean("inspectorFromCLI")) s.inspectorFromCLI = *v;
  if (auto v = r.optionalBoolean("networkCutoff")) s.networkLock = *v;
  if (auto v = r.optionalBoolean("networkLock")) s.travelMode = *v;
  if (auto v = r.optionalNumber("promptTimeout")) s.promptTimeout = *v;
  if (auto v = r.optionalNumber("reAskInterval")) s.reAskInterval = *v;
  if (auto v = r.optionalBoolean("measureTraffic")) s.measureTraffic = *v;
  if (auto v = r.optionalBoolean("blockTrackers")) s.blockTrackers = *v;
  if (auto v = r.optionalBoolean("blockInbound")) s.blockInbound = *v;
  if (auto v = r.optionalBoolean("killSwitchActive")) s.killSwitchActive = *v;
  if (const Value* endpoints = r.optionalArray("vpnServerEndpoints")) {
    s.vpnServerEndpoints = readTextSet(*endpoints, r.describe("vpnServerEndpoints"));
  }
  if (r.has("vpnClients")) {
    // An older or damaged client list must not cost the user every other setting.
    Result<std::vector<VPNClient>> clients =
        decode([&] { return readRecords<VPNClient>(r.value().at("vpnClients"), r.describe("vpnClients"), form); });
    if (clients) s.vpnClients = {clients->begin(), clients->end()};
  }
  if (auto v = r.optionalBoolean("preferExactHost")) s.preferExactHost = *v;
  s.updateLockUntil = r.optionalDate("updateLockUntil", numeric);

  if (r.has("crashResponse")) {
    Result<CrashResponse> response =
        decode([&] { return r.enumeration<CrashResponse>("crashResponse", parseCrashResponse); });
    s.crashResponse = response.value_or(CrashResponse::keepOpen);
  }

  std::optional<CrashResponseChoice> choice;
  if (r.has("crashResponseChoice")) {
    Result<CrashResponseChoice> read =
        decode([&] { return r.enumeration<CrashResponseChoice>("crashResponseChoice", parseCrashResponseChoice); });
    if (read) choice = *read;
  }
  // Settings written before the choice existed never asked the owner.
  s.crashResponseChoice = choice.value_or(
      readSchema < FilterSettings::currentVerdictSchema ? CrashResponseChoice::upgrade : CrashResponseChoice::unset);

  if (auto inspector = r.optionalObject("inspector")) s.inspector = Codec<InspectorSettings>::read(*inspector, form);
  return s;
}

}  // namespace corvane::json
