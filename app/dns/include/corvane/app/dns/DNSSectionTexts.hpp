#pragma once
// What the DNS section says, as plain values: its texts, the query log's rows and their filter by
// result and text, the resolvers in effect as rows, the hosts block's rows, and the helper's
// banner for each of its states. The section's model (DNSSectionModel) turns these into
// properties; table-tested without a screen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/dns/DNSHelperClient.hpp"
#include "corvane/app/dns/ResolverSnapshot.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/dns/DNSQueryLog.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {

namespace dnstexts {
inline constexpr std::string_view title = "DNS";
inline constexpr std::string_view queriesPerMinute = "Queries / min";
inline constexpr std::string_view logPane = "Query Log";
inline constexpr std::string_view resolversPane = "Resolvers";
inline constexpr std::string_view hostsPane = "Hosts";
inline constexpr std::string_view searchPlaceholder = "Filter by name, program or answer";
inline constexpr std::string_view pause = "Pause";
inline constexpr std::string_view resume = "Resume";
inline constexpr std::string_view clear = "Clear";
inline constexpr std::string_view logEmpty =
    "No lookups yet. Each name a program looks up appears here, with the program that used the answer.";
inline constexpr std::string_view logNoMatch = "No lookup matches this filter.";
inline constexpr std::string_view inEffectTitle = "In effect";
inline constexpr std::string_view inEffectEmpty = "No DNS server is known for this computer's networks.";
inline constexpr std::string_view globalTitle = "For every network";
inline constexpr std::string_view choiceTitle = "Use";
inline constexpr std::string_view customPlaceholder = "Servers, separated by commas";
inline constexpr std::string_view apply = "Apply";
inline constexpr std::string_view restore = "Restore Original";
inline constexpr std::string_view hostsTitle = "Corvane block in /etc/hosts";
inline constexpr std::string_view hostsEmpty = "The Corvane block is empty. Add a name to send it to an address.";
inline constexpr std::string_view addressPlaceholder = "Address, e.g. 0.0.0.0";
inline constexpr std::string_view namesPlaceholder = "Names, e.g. ads.example.com";
inline constexpr std::string_view add = "Add";
inline constexpr std::string_view remove = "Remove";
inline constexpr std::string_view discard = "Discard";
inline constexpr std::string_view noChanges = "No changes to apply.";
inline constexpr std::string_view installHelper = "Install Helper";
inline constexpr std::string_view installingHelper = "Installing…";
inline constexpr std::string_view helperNotInstalled =
    "Changing the DNS servers and /etc/hosts needs Corvane's DNS helper. Installing it asks for an "
    "administrator's password once. The query log works without it.";
inline constexpr std::string_view helperNeedsApproval =
    "The DNS helper is installed but not approved yet. Approve it, then come back.";
inline constexpr std::string_view helperNeeded = "Install the DNS helper first.";
}  // namespace dnstexts

enum class DNSResultFilter : std::uint8_t { all, answered, failed, bypass };

struct DNSLogRow {
  std::string key;
  std::string name;
  std::string type;
  std::string program;
  std::string result;
  Tone resultTone = Tone::Secondary;
  std::string answers;
  std::string resolver;
  bool operator==(const DNSLogRow&) const = default;
};

// "Answered", "No such name", "Failed (code 2)", "Bypass".
std::string dnsResultText(const DNSQueryRecord::Result& result);
Tone dnsResultTone(const DNSQueryRecord::Result& result);
// The first credited program's file name; else the sender's (the system's resolver until a program
// uses the answer).
std::string dnsProgramText(const DNSQueryRecord& record);
// The first answer, then "+N" for the others; "—" without one.
std::string dnsAnswersText(const std::vector<std::string>& answers);
DNSLogRow dnsLogRow(const DNSQueryRecord& record);
// Whether the row passes the result filter and holds `text` (case-insensitive) in its name,
// program or answers; empty text passes.
bool dnsRowMatches(const DNSQueryRecord& record, DNSResultFilter filter, std::string_view text);

// The choice picker's title of each preset.
std::string dnsPresetTitle(ResolverPreset preset);

struct DNSResolverRow {
  std::string key;
  std::string name;
  // "eth0 · from the network · primary"
  std::string detail;
  std::string servers;
  bool operator==(const DNSResolverRow&) const = default;
};
std::vector<DNSResolverRow> dnsResolverRows(const ResolverSnapshot& snapshot);

// The banner over the section while the helper is not enabled; none once it is.
std::optional<std::string> dnsHelperBanner(const DNSHelperClient::State& state);

// "1 change to apply.", "3 changes to apply.", noChanges.
std::string dnsPendingText(std::size_t changes);

}  // namespace corvane
