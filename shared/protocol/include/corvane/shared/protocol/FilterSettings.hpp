#pragma once
// Every setting of the filter in one record. The application, the filter, corvanectl and the scene
// profiles store and send it whole in the same JSON form, in which two keys differ from the field
// names: `networkLock` travels as "networkCutoff" and `travelMode` as "networkLock".

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/VPNClient.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct FilterSettings {
  // The meaning of `defaultVerdict` since allow stopped being the no-match default; every decoded
  // record carries it.
  static constexpr std::int64_t currentVerdictSchema = 3;

  // For flows no rule matches; travel mode turns it into deny.
  Verdict defaultVerdict = Verdict::ask;
  std::int64_t verdictSchema = currentVerdictSchema;
  // An ask no rule decided passes for the system's own programs.
  bool allowSystemPrograms = true;
  bool answerPromptsFromCLI = false;
  // corvanectl may change and read the Inspector.
  bool inspectorFromCLI = false;
  // Every flow denied and open flows' data dropped. JSON key "networkCutoff".
  bool networkLock = false;
  // Deny is the no-match default and every ask becomes deny. JSON key "networkLock".
  bool travelMode = false;
  // Seconds from a prompt's creation to its deadline.
  double promptTimeout = 30;
  // Seconds a prompt key whose deadline passed stays snoozed.
  double reAskInterval = 300;
  bool measureTraffic = true;
  bool blockTrackers = false;
  bool blockInbound = false;
  // Every outbound flow but the kill switch's exemptions is denied.
  bool killSwitchActive = false;
  // Textual addresses of the VPN's servers, exempt from the kill switch.
  std::set<std::string> vpnServerEndpoints;
  // The VPN's own programs, exempt from the kill switch and the update lock.
  std::set<VPNClient> vpnClients;
  bool preferExactHost = true;
  // While later than now, outbound flows of non-VPN programs and all inbound flows are denied.
  std::optional<Date> updateLockUntil;
  CrashResponse crashResponse = CrashResponse::keepOpen;
  CrashResponseChoice crashResponseChoice = CrashResponseChoice::unset;
  InspectorSettings inspector;

  // A copy with `response` chosen by the owner, or nothing when it already is.
  std::optional<FilterSettings> choosingCrashResponse(CrashResponse response) const;

  bool operator==(const FilterSettings&) const = default;
};

}  // namespace corvane

// Writes every key, "updateLockUntil" only when set, its date always as seconds since 2001.
// Reading starts from the defaults; missing or null keys keep them; a present value that cannot be
// read fails the record, except "vpnClients" (read as empty), "crashResponse" (read as keepOpen)
// and "crashResponseChoice" (read as missing). Records of verdict schema 1 or older, or without
// one, had allow as the stock default: their allow becomes ask, and a missing choice becomes
// `upgrade` for any schema before the current one.
template <>
struct corvane::json::Codec<corvane::FilterSettings> {
  static Value write(const FilterSettings& settings, DateForm form);
  static FilterSettings read(const Reader& reader, DateForm form);
};
