#include "corvane/app/modules/ModulePanelModels.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

namespace corvane {

std::string_view rawValue(InboundFilter filter) {
  switch (filter) {
    case InboundFilter::listening: return "listening";
    case InboundFilter::reachable: return "reachable";
    case InboundFilter::blocked: return "blocked";
  }
  return "listening";
}

std::optional<InboundFilter> parseInboundFilter(std::string_view raw) {
  for (auto f : {InboundFilter::listening, InboundFilter::reachable, InboundFilter::blocked}) {
    if (rawValue(f) == raw) return f;
  }
  return std::nullopt;
}

bool isLoopbackAddress(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address.starts_with("127.");
}

bool listenerDisplayOrder(const Listener& a, const Listener& b) {
  const bool ra = !isLoopbackAddress(a.address), rb = !isLoopbackAddress(b.address);
  if (ra != rb) return ra;
  if (a.port != b.port) return a.port < b.port;
  return text(a.proto) < text(b.proto);
}

std::string InboundGroup::id() const { return name + "|" + std::to_string(pid); }

bool InboundGroup::hasReachableListener() const {
  return std::ranges::any_of(listeners, [](const Listener& l) { return !isLoopbackAddress(l.address); });
}

namespace {

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool groupDisplayOrder(const InboundGroup& a, const InboundGroup& b) {
  const bool ra = a.hasReachableListener(), rb = b.hasReachableListener();
  if (ra != rb) return ra;
  if (int c = caseInsensitiveCompare(a.name, b.name); c != 0) return c < 0;
  return a.pid < b.pid;
}

std::vector<InboundGroup> groupListeners(const std::vector<Listener>& listeners) {
  std::map<std::pair<std::string, pid_t>, InboundGroup> byOwner;
  for (const Listener& l : listeners) {
    auto& g = byOwner[{l.command, l.pid}];
    g.name = l.command;
    g.pid = l.pid;
    g.listeners.push_back(l);
  }
  std::vector<InboundGroup> groups;
  groups.reserve(byOwner.size());
  for (auto& [key, g] : byOwner) {
    std::ranges::stable_sort(g.listeners, listenerDisplayOrder);
    groups.push_back(std::move(g));
  }
  std::ranges::stable_sort(groups, groupDisplayOrder);
  return groups;
}

std::string remainingText(std::chrono::system_clock::time_point until, std::chrono::system_clock::time_point now) {
  const auto seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(until - now).count());
  if (seconds >= 3600) return std::to_string(seconds / 3600) + "h " + std::to_string(seconds % 3600 / 60) + "m";
  if (seconds >= 60) return std::to_string(seconds / 60) + "m";
  return std::to_string(seconds) + "s";
}

GuardHealthChain GuardHealthChain::make(bool installed, GuardSetupStage stage, std::optional<GuardClientState> client) {
  if (!installed) return {GuardHealthStep::install, false};
  if (client == GuardClientState::running) return {std::nullopt, false};
  switch (stage) {
    case GuardSetupStage::notInstalled:
    case GuardSetupStage::activating: return {GuardHealthStep::install, false};
    case GuardSetupStage::failed: return {GuardHealthStep::install, true};
    case GuardSetupStage::needsApproval:
    case GuardSetupStage::awaitingReboot: return {GuardHealthStep::approve, false};
    case GuardSetupStage::active: break;
  }
  if (!client) return {GuardHealthStep::watching, false};
  switch (*client) {
    case GuardClientState::needsFullDiskAccess: return {GuardHealthStep::fullDiskAccess, false};
    case GuardClientState::notEntitled:
    case GuardClientState::failed: return {GuardHealthStep::watching, true};
    case GuardClientState::starting:
    case GuardClientState::running: break;
  }
  return {GuardHealthStep::watching, false};
}

GuardStepWords guardStepWords(GuardHealthStep step) {
  switch (step) {
    case GuardHealthStep::install:
      return {"Install", "The Corvane Guard system service", "The Corvane Guard system service", "In progress"};
    case GuardHealthStep::approve:
      return {"Approve", "Your administrator password lets it run", "Your administrator password lets it run",
              "In progress"};
    // Nothing moves this step on by itself: the guard marked what it could.
    case GuardHealthStep::fullDiskAccess:
      return {"Every filesystem", "Corvane Guard watches programs start on each mounted filesystem",
              "Some filesystems unwatched: programs started there go unchecked", "Incomplete"};
    case GuardHealthStep::watching:
      return {"Watching", "Programs are checked as they start", "Programs are checked as they start", "In progress"};
  }
  return guardStepWords(GuardHealthStep::install);
}

GuardStepPosition GuardHealthChain::position(GuardHealthStep step) const {
  if (!current || static_cast<int>(step) < static_cast<int>(*current)) return GuardStepPosition::done;
  return step == *current ? GuardStepPosition::current : GuardStepPosition::notYet;
}

std::optional<TrustedNetwork> TrustedNetwork::parse(std::string_view id) {
  std::string_view rest = id;
  while (rest.starts_with('|')) rest.remove_prefix(1);
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  const std::string_view kindText = rest.substr(0, bar);
  const std::string_view signature = rest.substr(bar + 1);
  TrustedNetwork n;
  if (kindText == "wifi")
    n.kind = NetworkKind::wifi;
  else if (kindText == "wired")
    n.kind = NetworkKind::wired;
  else if (kindText == "other")
    n.kind = NetworkKind::other;
  else
    return std::nullopt;
  n.id = std::string(id);
  const auto at = signature.find('@');
  n.interface = std::string(signature.substr(0, at));
  if (at != std::string_view::npos && at + 1 < signature.size()) n.gateway = std::string(signature.substr(at + 1));
  return n;
}

int naturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (int c = na.compare(nb); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  const bool aDone = i == a.size(), bDone = j == b.size();
  return aDone && bDone ? 0 : (aDone ? -1 : 1);
}

std::vector<TrustedNetwork> TrustedNetwork::list(const std::set<std::string>& ids) {
  std::vector<TrustedNetwork> out;
  for (const auto& id : ids) {
    if (auto n = parse(id)) out.push_back(std::move(*n));
  }
  // Equal keys keep the identifiers' order, so the list never reshuffles between draws.
  std::ranges::stable_sort(out, [](const TrustedNetwork& x, const TrustedNetwork& y) {
    return naturalCompare(x.gateway.value_or(x.interface), y.gateway.value_or(y.interface)) < 0;
  });
  return out;
}

std::string_view moduleNeeds(ModuleID id) {
  switch (id) {
    case ModuleID::trackerBlocker: return "Downloads its lists on install";
    case ModuleID::inboundFirewall: return "Nothing extra";
    case ModuleID::vpnKillSwitch: return "A VPN that sets the default route";
    case ModuleID::wifiGuard: return "Notifications, for warnings";
    case ModuleID::dataBudget: return "Measure traffic volume (Settings, Traffic)";
    case ModuleID::sceneProfiles: return "Nothing extra";
    case ModuleID::terminalMonitor: return "Administrator password, to link into /usr/local/bin";
    case ModuleID::processGuard: return "Administrator approval for the process guard's service";
    case ModuleID::dnsControl: return "Administrator approval for the DNS helper's service";
    case ModuleID::throttle: return "Administrator approval for the shaper's service";
    case ModuleID::geoLocation: return "A one time database download, 1 to 17 MB";
    case ModuleID::inspector: return "The Corvane certificate trusted for HTTPS";
  }
  return "Nothing extra";
}

const std::vector<ProfileSymbolChoice>& profileSymbolChoices() {
  static const std::vector<ProfileSymbolChoice> choices = {
      {"house", "Home"},           {"briefcase", "Work"},      {"airplane", "Travel"},
      {"lock.shield", "Lockdown"}, {"cup.and.saucer", "Cafe"}, {"wifi", "Wi-Fi"},
      {"building.2", "Office"},    {"moon", "Night"},          {"gamecontroller", "Gaming"},
      {"graduationcap", "School"}, {"bolt", "Focus"},          {"square.stack.3d.up", "Generic"},
  };
  return choices;
}

std::optional<std::string> committedName(std::string_view typed, std::string_view stored) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  if (typed.empty() || typed == stored) return std::nullopt;
  return std::string(typed);
}

}  // namespace corvane
