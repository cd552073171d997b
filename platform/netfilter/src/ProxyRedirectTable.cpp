#include "corvane/platform/ProxyRedirectTable.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "corvane/platform/Subprocess.hpp"

namespace corvane {

namespace {

// The table name goes into nft's own language: only a plain identifier is ever written there.
bool plainName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::isalpha(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Makes sure the table exists, then deletes it: the same batch may then create it afresh.
std::string dropped(const std::string& table) {
  return "table inet " + table + " {}\ndelete table inet " + table + "\n";
}

std::string hex(std::uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xf];
  return text;
}

}  // namespace

std::string ProxyRedirectTable::ruleset(std::span<const std::uint16_t> ports, ListenerPorts listeners) const {
  std::vector<std::uint16_t> sorted(ports.begin(), ports.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string text = dropped(settings_.table);
  text += "table inet " + settings_.table + " {\n";
  text += "  chain output {\n";
  text += "    type nat hook output priority " + std::to_string(settings_.priority) + "; policy accept;\n";
  text += "    meta mark " + hex(settings_.upstreamMark) + " return\n";
  text += "    oifname \"lo\" return\n";
  if (!sorted.empty()) {
    std::string set;
    for (const std::uint16_t port : sorted) set += (set.empty() ? "" : ", ") + std::to_string(port);
    text += "    meta nfproto ipv4 tcp dport { " + set + " } redirect to :" + std::to_string(listeners.ipv4) + "\n";
    text += "    meta nfproto ipv6 tcp dport { " + set + " } redirect to :" + std::to_string(listeners.ipv6) + "\n";
  }
  text += "  }\n}\n";
  return text;
}

std::expected<void, std::string> ProxyRedirectTable::apply(const std::string& ruleset, const char* what) const {
  if (!plainName(settings_.table)) {
    return std::unexpected("The proxy's nftables table name \"" + settings_.table + "\" is not a plain name.");
  }
  SubprocessOptions options;
  options.input = ruleset;
  options.timeLimit = std::chrono::seconds(10);
  const auto result = Subprocess::run(settings_.nft, {"-f", "-"}, options);
  if (!result) return std::unexpected("The proxy's nftables table could not be " + std::string(what) + ": " + result.error().message);
  if (!result->succeeded()) {
    std::string reason = result->errorOutput.empty() ? result->output : result->errorOutput;
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
    return std::unexpected("The proxy's nftables table could not be " + std::string(what) + " (" + reason + ").");
  }
  return {};
}

std::expected<void, std::string> ProxyRedirectTable::install(std::span<const std::uint16_t> ports,
                                                             ListenerPorts listeners) const {
  return apply(ruleset(ports, listeners), "installed");
}

std::expected<void, std::string> ProxyRedirectTable::remove() const { return apply(dropped(settings_.table), "removed"); }

}  // namespace corvane
