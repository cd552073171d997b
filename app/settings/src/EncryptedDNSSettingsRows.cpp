#include "corvane/app/settings/EncryptedDNSSettingsRows.hpp"

#include "corvane/app/settings/DeviceSettingsRows.hpp"

namespace corvane {

const std::vector<DNSResolver>& encryptedDNSResolvers() {
  static const std::vector<DNSResolver> resolvers{
      {"cloudflare",
       "Cloudflare",
       "https://cloudflare-dns.com/dns-query",
       "cloudflare-dns.com",
       {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"}},
      {"quad9",
       "Quad9",
       "https://dns.quad9.net/dns-query",
       "dns.quad9.net",
       {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"}},
      {"google",
       "Google Public DNS",
       "https://dns.google/dns-query",
       "dns.google",
       {"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"}},
      {"adguard",
       "AdGuard DNS",
       "https://dns.adguard-dns.com/dns-query",
       "dns.adguard-dns.com",
       {"94.140.14.14", "94.140.15.15"}},
  };
  return resolvers;
}

const DNSResolver& encryptedDNSResolver(const std::string& id) {
  for (const DNSResolver& resolver : encryptedDNSResolvers()) {
    if (resolver.id == id) return resolver;
  }
  return encryptedDNSResolvers().front();
}

std::string encryptedDNSStatusText(const std::optional<bool>& active) {
  if (!active) return "Checking…";
  return *active ? "On" : "Off";
}

std::vector<SettingsGroupSpec> encryptedDNSGroups(const EncryptedDNSInputs& in) {
  SettingsGroupSpec group{.title = "",
                          .footer =
                              "Encrypted DNS sends this computer's lookups to the resolver you choose over TLS, so "
                              "the network you are on cannot read or change them, and routes every domain there.",
                          .rows = {}};
  SettingsRowSpec status;
  status.label = "Status";
  status.help = "Whether this computer's lookups go out encrypted now.";
  if (!in.available) {
    status.control = SettingsControl::text;
    status.value = notAvailableYet;
    group.rows.push_back(std::move(status));
    return {std::move(group)};
  }
  status.control = SettingsControl::buttons;
  status.value = encryptedDNSStatusText(in.active);
  status.valueMedium = true;
  status.valueTone = in.active.value_or(false) ? Tone::Accent : Tone::Secondary;
  status.symbol = in.active.value_or(false) ? "lock.fill" : "";
  status.symbolTone = status.valueTone;
  status.buttons = {{EncryptedDNSActions::check, "Check Again", in.active.has_value() && !in.working}};
  group.rows.push_back(std::move(status));

  const DNSResolver& chosen = encryptedDNSResolver(in.resolverID);
  SettingsRowSpec resolver;
  resolver.control = SettingsControl::picker;
  resolver.action = EncryptedDNSActions::resolver;
  resolver.label = "Resolver";
  resolver.help = "The service that answers this computer's lookups.";
  resolver.pickerLabel = "Resolver";
  for (std::size_t index = 0; index < encryptedDNSResolvers().size(); ++index) {
    resolver.options.push_back(encryptedDNSResolvers()[index].name);
    if (encryptedDNSResolvers()[index].id == chosen.id) resolver.chosen = static_cast<int>(index);
  }
  resolver.enabled = !in.working;
  group.rows.push_back(std::move(resolver));

  // resolved has one encrypted transport; a choice of HTTPS would install nothing.
  SettingsRowSpec protocol;
  protocol.control = SettingsControl::text;
  protocol.label = "Protocol";
  protocol.value = "DNS over TLS";
  protocol.help =
      "systemd-resolved sends lookups over TLS only. It has no DNS over HTTPS, so HTTPS is not offered here.";
  group.rows.push_back(std::move(protocol));

  // Not read yet counts as in use, so the row does not flash a warning while the pane is made.
  const bool inUse = in.resolvedInUse.value_or(true);
  const bool buildable = DNSResolver::configurationProfile(chosen, true).has_value();
  SettingsRowSpec install;
  install.control = SettingsControl::buttons;
  install.label = "systemd-resolved";
  if (!inUse) {
    install.help =
        "This computer's lookups do not go through systemd-resolved, so there is nothing to send them "
        "over TLS yet.";
  } else {
    install.help = "Writes " + chosen.name +
                   " over TLS to /etc/systemd/resolved.conf.d for every domain and restarts systemd-resolved. "
                   "Asks for an administrator's password.";
  }
  if (in.working) install.value = "Working…";
  install.buttons = {
      {EncryptedDNSActions::install, in.installed ? "Install Again" : "Install", inUse && buildable && !in.working},
      {EncryptedDNSActions::remove, "Remove", in.installed && !in.working}};
  group.rows.push_back(std::move(install));

  if (!inUse) {
    // What this computer needs first, in the help line, which wraps.
    SettingsRowSpec needed;
    needed.control = SettingsControl::text;
    needed.label = encryptedDNSNeededLabel;
    needed.help =
        "Install systemd-resolved (apt install systemd-resolved) so that /etc/resolv.conf points at its 127.0.0.53, "
        "then choose Check Again.";
    needed.symbol = "exclamationmark.triangle";
    needed.symbolTone = Tone::Amber;
    group.rows.push_back(std::move(needed));
  }

  if (in.notice) {
    // The sentence goes in the help line, which wraps.
    SettingsRowSpec notice;
    notice.control = SettingsControl::text;
    notice.label = encryptedDNSNoticeLabel;
    notice.help = in.notice->text;
    notice.symbol = in.notice->isError ? "exclamationmark.triangle" : "checkmark";
    notice.symbolTone = in.notice->isError ? Tone::Amber : Tone::Accent;
    group.rows.push_back(std::move(notice));
  }
  return {std::move(group)};
}

}  // namespace corvane
