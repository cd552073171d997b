#include "corvane/app/dns/DNSSectionTexts.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace corvane {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string fileName(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

std::string dnsResultText(const DNSQueryRecord::Result& result) {
  using Kind = DNSQueryRecord::Result::Kind;
  switch (result.kind) {
    case Kind::answered: return "Answered";
    case Kind::noSuchName: return "No such name";
    case Kind::failed: return "Failed (code " + std::to_string(result.code) + ")";
    case Kind::bypass: return "Bypass";
  }
  return "Answered";
}

Tone dnsResultTone(const DNSQueryRecord::Result& result) {
  using Kind = DNSQueryRecord::Result::Kind;
  switch (result.kind) {
    case Kind::answered: return Tone::Accent;
    case Kind::noSuchName: return Tone::Secondary;
    case Kind::failed: return Tone::Red;
    case Kind::bypass: return Tone::Amber;
  }
  return Tone::Secondary;
}

std::string dnsProgramText(const DNSQueryRecord& record) {
  if (!record.apps.empty()) return fileName(record.apps.front().path);
  return fileName(record.carrier.path);
}

std::string dnsAnswersText(const std::vector<std::string>& answers) {
  if (answers.empty()) return "—";
  if (answers.size() == 1) return answers.front();
  return answers.front() + " +" + std::to_string(answers.size() - 1);
}

DNSLogRow dnsLogRow(const DNSQueryRecord& record) {
  return {.key = record.id.text(),
          .name = record.name,
          .type = record.type,
          .program = dnsProgramText(record),
          .result = dnsResultText(record.result),
          .resultTone = dnsResultTone(record.result),
          .answers = dnsAnswersText(record.answers),
          .resolver = record.resolver};
}

bool dnsRowMatches(const DNSQueryRecord& record, DNSResultFilter filter, std::string_view text) {
  using Kind = DNSQueryRecord::Result::Kind;
  switch (filter) {
    case DNSResultFilter::all: break;
    case DNSResultFilter::answered:
      if (record.result.kind != Kind::answered) return false;
      break;
    case DNSResultFilter::failed:
      if (record.result.kind != Kind::failed && record.result.kind != Kind::noSuchName) return false;
      break;
    case DNSResultFilter::bypass:
      if (record.result.kind != Kind::bypass) return false;
      break;
  }
  if (text.empty()) return true;
  const std::string wanted = lowered(text);
  const auto holds = [&](std::string_view field) { return lowered(field).find(wanted) != std::string::npos; };
  if (holds(record.name) || holds(dnsProgramText(record))) return true;
  return std::any_of(record.answers.begin(), record.answers.end(), holds);
}

std::string dnsPresetTitle(ResolverPreset preset) {
  switch (preset) {
    case ResolverPreset::automatic: return "The network's own servers";
    case ResolverPreset::cloudflare: return "Cloudflare";
    case ResolverPreset::quad9: return "Quad9";
    case ResolverPreset::google: return "Google Public DNS";
    case ResolverPreset::custom: return "Servers of my own";
    case ResolverPreset::local: return "A resolver on this computer";
  }
  return "The network's own servers";
}

std::vector<DNSResolverRow> dnsResolverRows(const ResolverSnapshot& snapshot) {
  std::vector<DNSResolverRow> rows;
  for (const InterfaceResolver& resolver : snapshot.inEffect) {
    std::vector<std::string> detail;
    if (resolver.interface) detail.push_back(*resolver.interface);
    switch (resolver.source) {
      case InterfaceResolver::Source::network: detail.emplace_back("from the network"); break;
      case InterfaceResolver::Source::manual: detail.emplace_back("set by hand"); break;
      case InterfaceResolver::Source::vpn: detail.emplace_back("from the VPN"); break;
    }
    if (resolver.isPrimary) detail.emplace_back("primary");
    rows.push_back({resolver.id, resolver.name, joined(detail, " · "), joined(resolver.servers, ", ")});
  }
  return rows;
}

std::optional<std::string> dnsHelperBanner(const DNSHelperClient::State& state) {
  using Kind = DNSHelperClient::State::Kind;
  switch (state.kind) {
    case Kind::enabled: return std::nullopt;
    case Kind::notRegistered: return std::string(dnstexts::helperNotInstalled);
    case Kind::requiresApproval: return std::string(dnstexts::helperNeedsApproval);
    case Kind::unavailable:
      return (state.message.empty() ? std::string(DNSHelperClient::missingMessage) : state.message) +
             " The query log works without it.";
  }
  return std::nullopt;
}

std::string dnsPendingText(std::size_t changes) {
  if (changes == 0) return std::string(dnstexts::noChanges);
  return std::to_string(changes) + (changes == 1 ? " change to apply." : " changes to apply.");
}

}  // namespace corvane
