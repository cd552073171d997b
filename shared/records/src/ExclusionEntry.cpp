#include "corvane/shared/records/ExclusionEntry.hpp"

#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {
namespace {

constexpr std::string_view bankingPatterns[] = {
    // The generic top-level domain for banks.
    "*.bank",
    // Retail banks of Poland.
    "*.pkobp.pl",
    "*.ipko.pl",
    "*.pekao.com.pl",
    "*.santander.pl",
    "*.mbank.pl",
    "*.ing.pl",
    "*.bnpparibas.pl",
    "*.bankmillennium.pl",
    "*.aliorbank.pl",
    "*.credit-agricole.pl",
    "*.citibank.pl",
    "*.velobank.pl",
    "*.bankpocztowy.pl",
    "*.nestbank.pl",
    "*.bosbank.pl",
    "*.bankbps.pl",
    "*.sgb.pl",
    "*.toyotabank.pl",
    // Polish payment services, BLIK among them.
    "*.blik.com",
    "*.payu.pl",
    "*.przelewy24.pl",
    "*.tpay.com",
    "*.autopay.pl",
    "*.paynow.pl",
    // International payment and financial-technology services.
    "*.paypal.com",
    "*.paypalobjects.com",
    "*.stripe.com",
    "*.revolut.com",
    "*.wise.com",
    "*.n26.com",
    "*.adyen.com",
    "*.klarna.com",
    // Banks of the United States.
    "*.chase.com",
    "*.bankofamerica.com",
    "*.wellsfargo.com",
    "*.citi.com",
    "*.capitalone.com",
    // Banks of the United Kingdom.
    "*.barclays.co.uk",
    "*.hsbc.co.uk",
    "*.lloydsbank.com",
    "*.natwest.com",
    "*.santander.co.uk",
    // Banks of Germany.
    "*.deutsche-bank.de",
    "*.commerzbank.de",
    "*.sparkasse.de",
    "*.dkb.de",
    // Card networks.
    "*.visa.com",
    "*.mastercard.com",
    "*.americanexpress.com",
};

constexpr std::string_view healthAndGovernmentPatterns[] = {
    // Public services of Poland: the government, the patient portal, the social insurance
    // institution, the tax portal, the electronic administration platform, the national health fund.
    "*.gov.pl", "*.pacjent.gov.pl", "*.zus.pl",    "*.podatki.gov.pl", "*.epuap.gov.pl", "*.nfz.gov.pl",
    "*.gov",    "*.gov.uk",         "*.europa.eu", "*.bund.de",
};

// The system's own services: the distributions' package, security and app store servers, which
// the system reaches to stay up to date and which check what they are sent.
constexpr std::string_view systemServicePatterns[] = {
    "*.debian.org",    "*.security.debian.org", "*.debian.net",  "*.ubuntu.com",        "*.canonical.com",
    "*.launchpad.net", "*.snapcraft.io",        "*.flathub.org", "*.fedoraproject.org", "*.archlinux.org",
};

constexpr std::string_view pinnedPatterns[] = {
    "*.1password.com",        "*.1password.ca", "*.1password.eu",       "*.bitwarden.com",
    "*.lastpass.com",         "*.signal.org",   "*.whispersystems.org", "*.whatsapp.com",
    "*.whatsapp.net",         "*.dropbox.com",  "*.dropboxapi.com",     "*.slack.com",
    "*.slack-edge.com",       "*.okta.com",     "*.duosecurity.com",    "*.tailscale.com",
    "*.cloudflareclient.com",
};

// The maker's web site and its two update servers.
constexpr std::string_view corvanePatterns[] = {
    "*.corvane.app",
    "*.quillot.com",
    "*.quillot.net",
};

static_assert(std::size(bankingPatterns) == 50);
static_assert(std::size(healthAndGovernmentPatterns) == 10);
static_assert(std::size(systemServicePatterns) == 10);
static_assert(std::size(pinnedPatterns) == 17);
static_assert(std::size(corvanePatterns) == 3);

bool covers(const ExclusionEntry& entry, std::string_view host) {
  const std::string& suffix = entry.pattern.suffix;
  if (host == suffix) return true;
  return entry.pattern.includesSubdomains && host.size() > suffix.size() && host.ends_with(suffix) &&
         host[host.size() - suffix.size() - 1] == '.';
}

template <class Text>
std::vector<ExclusionEntry> parseTexts(std::span<const Text> texts, ExclusionCategory category) {
  std::vector<ExclusionEntry> out;
  out.reserve(texts.size());
  for (const Text& t : texts) {
    if (std::optional<HostPattern> pattern = HostPattern::parse(t)) out.push_back({std::move(*pattern), category});
  }
  return out;
}

}  // namespace

std::string_view text(ExclusionCategory category) {
  switch (category) {
    case ExclusionCategory::banking: return "banking";
    case ExclusionCategory::healthAndGovernment: return "healthAndGovernment";
    // Stored and sent as "apple", the word the files and the filter already hold.
    case ExclusionCategory::systemServices: return "apple";
    case ExclusionCategory::pinned: return "pinned";
    case ExclusionCategory::corvane: return "corvane";
    case ExclusionCategory::user: return "user";
  }
  return "user";
}

std::optional<ExclusionCategory> parseExclusionCategory(std::string_view t) {
  for (ExclusionCategory category : allExclusionCategories) {
    if (text(category) == t) return category;
  }
  return std::nullopt;
}

std::span<const std::string_view> ExclusionEntry::builtInPatternTexts(ExclusionCategory category) {
  switch (category) {
    case ExclusionCategory::banking: return bankingPatterns;
    case ExclusionCategory::healthAndGovernment: return healthAndGovernmentPatterns;
    case ExclusionCategory::systemServices: return systemServicePatterns;
    case ExclusionCategory::pinned: return pinnedPatterns;
    case ExclusionCategory::corvane: return corvanePatterns;
    case ExclusionCategory::user: return {};
  }
  return {};
}

const std::vector<ExclusionEntry>& ExclusionEntry::builtIn() {
  static const std::vector<ExclusionEntry> list = [] {
    std::vector<ExclusionEntry> all;
    for (ExclusionCategory category : allExclusionCategories) {
      std::vector<ExclusionEntry> part = parse(builtInPatternTexts(category), category);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return list;
}

std::vector<ExclusionEntry> ExclusionEntry::parse(std::span<const std::string> texts, ExclusionCategory category) {
  return parseTexts(texts, category);
}

std::vector<ExclusionEntry> ExclusionEntry::parse(std::span<const std::string_view> texts, ExclusionCategory category) {
  return parseTexts(texts, category);
}

std::vector<ExclusionEntry> ExclusionEntry::withUserPatterns(std::span<const std::string> userPatterns,
                                                             std::span<const ExclusionEntry> builtIn) {
  std::vector<ExclusionEntry> list(builtIn.begin(), builtIn.end());
  std::vector<ExclusionEntry> user = parse(userPatterns, ExclusionCategory::user);
  list.insert(list.end(), user.begin(), user.end());
  return list;
}

std::optional<ExclusionEntry> ExclusionEntry::bestMatch(std::string_view host, std::span<const ExclusionEntry> list) {
  const std::string name = HostPattern::normalizedHost(host);
  if (name.empty()) return std::nullopt;
  const ExclusionEntry* kept = nullptr;
  for (const ExclusionEntry& entry : list) {
    if (!covers(entry, name)) continue;
    if (!kept) {
      kept = &entry;
      continue;
    }
    const std::size_t length = entry.pattern.suffix.size();
    const std::size_t keptLength = kept->pattern.suffix.size();
    if (length > keptLength ||
        (length == keptLength && !entry.pattern.includesSubdomains && kept->pattern.includesSubdomains)) {
      kept = &entry;
    }
  }
  if (!kept) return std::nullopt;
  return *kept;
}

std::vector<ExclusionEntry> ExclusionEntry::entries(std::span<const ExclusionEntry> list, ExclusionCategory category) {
  std::vector<ExclusionEntry> out;
  for (const ExclusionEntry& entry : list) {
    if (entry.category == category) out.push_back(entry);
  }
  return out;
}

}  // namespace corvane

std::size_t std::hash<corvane::ExclusionEntry>::operator()(const corvane::ExclusionEntry& entry) const noexcept {
  std::size_t seed = std::hash<corvane::HostPattern>{}(entry.pattern);
  corvane::hashCombine(seed, static_cast<std::size_t>(entry.category));
  return seed;
}

namespace corvane::json {

Value Codec<ExclusionEntry>::write(const ExclusionEntry& entry, DateForm form) {
  return Value{{"pattern", to(entry.pattern, form)}, {"category", text(entry.category)}};
}

ExclusionEntry Codec<ExclusionEntry>::read(const Reader& r, DateForm form) {
  ExclusionEntry entry;
  entry.pattern = Codec<HostPattern>::read(r.object("pattern"), form);
  entry.category = r.enumeration<ExclusionCategory>("category", parseExclusionCategory);
  return entry;
}

}  // namespace corvane::json
